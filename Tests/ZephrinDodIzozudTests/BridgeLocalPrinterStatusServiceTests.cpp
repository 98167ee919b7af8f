/*
 * Tests the local printer status service through PrintJobServicesFixture, which supplies a printer
 * directory, queue statuses, usage records, a job tracker, an executor whose tasks run only on
 * runDue, and a fake print-system port that counts its calls. The tests check the order and fields
 * of the snapshot, how a recently tracked job changes the status a printer shows, that background
 * refreshes wait for the executor, and that a failed queue listing becomes one diagnostic line.
 */
#include "PrintJobServicesTestSupport.hpp"

#include <gtest/gtest.h>

namespace zephrin {
namespace {

using namespace std::chrono_literals;
using testing::PrintJobServicesFixture;
using Operation = testing::FakePrintSystemPort::Operation;

// Collects queue names in snapshot order so that a single comparison checks the sort.
std::vector<std::string> queueNames(const std::vector<PrintApplicationLocalPrinterStatusItem>& items) {
    std::vector<std::string> names;
    for (const auto& item : items) names.push_back(item.queueName);
    return names;
}

TEST(BridgeLocalPrinterStatusServiceTest, ListsPrintersByDisplayNameWithTheirStatusAndLastUse) {
    PrintJobServicesFixture fixture;
    // The third printer has no URI and is given no queue status below.
    fixture.directory->replace({{"P10", "Printer 10", "LaserJet", "usb://HP/1"},
                                {"P2", "Printer 2", "Epson", "socket://127.0.0.1:9100"},
                                {"Never", "Alpha", "Generic", std::nullopt}});
    fixture.setQueueStatuses({{"P10", QueueStatus::idle}, {"P2", QueueStatus::paused}});
    fixture.usage->upsertUsageRecord({"helper-id-1", "P10", "Printer 10", "LaserJet", fixture.now() - 60s, fixture.now()});
    // This record carries a different helper identifier, and the snapshot shows no last use for
    // P2.
    fixture.usage->upsertUsageRecord({"another-helper", "P2", "Printer 2", "Epson", fixture.now(), fixture.now()});

    std::vector<PrintApplicationLocalPrinterStatusItem> items = fixture.localPrinters->localPrinterStatusSnapshot();
    // The order follows display names: Alpha, then Printer 2 before Printer 10. This means the
    // numbers are compared by value, whereas plain character order would put "10" before "2".
    EXPECT_EQ(queueNames(items), (std::vector<std::string>{"Never", "P2", "P10"}));
    EXPECT_EQ(items[0].status, QueueStatus::unknown);
    EXPECT_EQ(items[1].status, QueueStatus::paused);
    EXPECT_EQ(items[1].lastPrintedAt, std::nullopt);
    // These are the connection, type and profile values the service derives for a socket URI and
    // that model name.
    EXPECT_EQ(items[1].connectionMethod, "网络连接");
    EXPECT_EQ(items[1].printerType, "喷墨打印机");
    EXPECT_EQ(items[1].profile, "generic");
    EXPECT_EQ(items[2].status, QueueStatus::idle);
    EXPECT_EQ(items[2].lastPrintedAt, fixture.now() - 60s);

    // A queued job within its window shows its idle or unknown printer as printing, until it ends.
    for (const std::string queue : {"P10", "Never", "P2"}) fixture.tracker->update(queue, "1", BridgeJobState::queued, true);
    // The queued job turns idle P10 and unknown Never into printing, while paused P2 keeps its own
    // status.
    items = fixture.localPrinters->localPrinterStatusSnapshot();
    EXPECT_EQ(items[0].status, QueueStatus::printing);
    EXPECT_EQ(items[1].status, QueueStatus::paused);
    EXPECT_EQ(items[2].status, QueueStatus::printing);
    // An update on an untracked job records one page, and its 90 s window has now run out, so P10
    // shows idle again.
    fixture.advance(90s);
    EXPECT_EQ(fixture.localPrinters->localPrinterStatusSnapshot()[2].status, QueueStatus::idle);
}

TEST(BridgeLocalPrinterStatusServiceTest, TheBackgroundRefreshRescansAndRefreshesEveryCapabilityLater) {
    PrintJobServicesFixture fixture;
    const std::vector<PrintApplicationLocalPrinterStatusItem> before = fixture.localPrinters->localPrinterStatusSnapshot();
    // Scheduling only queues the task. Nothing scans or reads driver options until runDue.
    fixture.localPrinters->scheduleBackgroundPrinterAndCapabilityRefresh();
    EXPECT_EQ(fixture.scans, 0);
    EXPECT_EQ(fixture.port->callCount(Operation::driverOptionRecords), 0);

    fixture.executor->runDue();
    EXPECT_EQ(fixture.scans, 1);
    // One rescan, followed by two driver option reads.
    EXPECT_EQ(fixture.port->callCount(Operation::driverOptionRecords), 2);
    // The snapshot equals the earlier one because the fake rescan finds the same printers.
    EXPECT_EQ(fixture.localPrinters->localPrinterStatusSnapshot(), before);

    // A task queued for a service that is gone does nothing.
    fixture.localPrinters->scheduleBackgroundPrinterAndCapabilityRefresh();
    fixture.localPrinters.reset();
    fixture.executor->runDue();
    // The scan count stays at one, so the queued task did not run the scan after the service was
    // destroyed.
    EXPECT_EQ(fixture.scans, 1);
}

TEST(BridgeLocalPrinterStatusServiceTest, RefreshesOnePrintersCapabilityOrRefusesAnUnknownQueue) {
    PrintJobServicesFixture fixture;
    // An unknown queue is refused before any driver option is read.
    EXPECT_EQ(testing::printApplicationErrorOf([&] { fixture.localPrinters->refreshPrinterCapabilityAndTicketCache("Nowhere"); }),
              PrintApplicationErrorCode::queueNotFound);
    EXPECT_EQ(fixture.port->callCount(Operation::driverOptionRecords), 0);

    const PrintApplicationLocalPrinterStatusItem item = fixture.localPrinters->refreshPrinterCapabilityAndTicketCache("Photo");
    EXPECT_EQ(item.queueName, "Photo");
    EXPECT_EQ(item.displayName, "Photo Lab");
    EXPECT_EQ(fixture.port->callCount(Operation::driverOptionRecords), 1);
    // A second refresh of the same queue reads the driver options again instead of reusing the
    // first result.
    fixture.localPrinters->refreshPrinterCapabilityAndTicketCache("Photo");
    EXPECT_EQ(fixture.port->callCount(Operation::driverOptionRecords), 2);
    // Refreshing one printer never triggers a rescan.
    EXPECT_EQ(fixture.scans, 0);
}

TEST(BridgeLocalPrinterStatusServiceTest, AFailedQueueListingIsOneLineWithoutLocalPaths) {
    // The newline becomes a space, and the home-folder path together with the control byte after
    // it becomes a placeholder. The result stays on one line and names no local user.
    EXPECT_EQ(PrintApplicationQueueRefreshPort::failureLine("lpstat failed\nwith /home/anna/.cups/lpoptions\x01 unreadable"),
              "ZephrinDodIzozud queue_refresh_failed message=lpstat failed with <user-path> unreadable");
}

} // namespace
} // namespace zephrin
