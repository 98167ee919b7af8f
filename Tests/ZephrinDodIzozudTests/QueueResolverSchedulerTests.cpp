// Queue resolution end to end: the real lpstat and the CUPS client against the private scheduler.
#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/QueueResolver.hpp"

#include <cups/cups.h>

#include <memory>

#include <gtest/gtest.h>

#include "Support/PrivateCupsd.hpp"
#include "ZephrinCUPSKit/ZRCUPSClient.hpp"
#include "ZephrinDodIzozudTests/BridgeQueuePrinting.hpp"
#include "ZephrinDodIzozudTests/FakeTool.hpp"
#include "ZephrinDodIzozudTests/RecordingInfrastructureSupport.hpp"

namespace zephrin {
namespace {

using testing::PrivateCupsd;

TEST(QueueResolverSchedulerTest, ResolvesTheQueuesThatTheSchedulerAndLpinfoAgreeOn) {
    const PrivateCupsd& cupsd = PrivateCupsd::shared();
    cupsSetServer(nullptr);
    const std::string queue = "Zephrin_Queue_Discovery";
    cupsd.addQueue(queue, {"-m", "drv:///cupsfilters.drv/pwgrast.ppd"});
    // Debian's lpstat shows a file: device without its scheme, here as the bare path.
    const std::string device = cupsd.outputFile(queue).string();
    const std::string escprDevice = cupsd.outputFile(PrivateCupsd::escprQueue).string();

    // The scheduler's backend folder is empty, so a real lpinfo would list nothing: a fake one
    // vouches for the new queue's device.
    FakeTool lpinfo("lpinfo", "-v");
    lpinfo.prints("direct " + device + "\n");
    RecordingInfrastructureSupport recorder;
    std::vector<std::string> lines;
    const PhysicalPrinterEvidenceScanBudget budget;
    const QueueResolver resolver(
        CUPSQueueQueries::of(std::make_shared<const ZRCUPSClient>()),
        PhysicalPrinterEvidenceCollector(QueueAvailabilityChecker(budget, recorder.support, std::make_shared<QueueAvailabilityCache>(),
                                                                  lpinfo.path(), systemMonotonicClock()),
                                         BonjourPrinterDiscovery({}, 0), budget, recorder.support),
        recorder.support, QueueResolver::lpstatPath, [&](const std::string& line) { lines.push_back(line); });

    EXPECT_EQ(resolver.resolveQueues(BridgeConfig{}),
              std::vector<BridgeQueue>({{queue, "Zephrin Queue Discovery", "Zephrin Queue Discovery", device}}));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("QueueResolver discovery lpstat=")) << lines[0];
    EXPECT_NE(lines[0].find(" visible=1 "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(queue + "=idle:physical=true:connectionIssue=false"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(std::string(PrivateCupsd::escprQueue) + "=idle:physical=false:connectionIssue=false"), std::string::npos)
        << lines[0];

    EXPECT_EQ(resolver.resolveQueues(BridgeConfig{0, PrivateCupsd::escprQueue, "照片打印机"}),
              std::vector<BridgeQueue>({{PrivateCupsd::escprQueue, "照片打印机", "Zephrin Epson Escpr", escprDevice}}));
    for (const auto& event : recorder.events())
        EXPECT_NE(event.name, InfrastructureEventName::cupsQueueDiscoveryFailed) << event.fields.at("operation");
}

} // namespace
} // namespace zephrin
