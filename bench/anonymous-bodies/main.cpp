// Uploads with a well-formed device token of no paired phone against the real service, each
// declaring a large body and sending all of it unless answered first: one wave at the moment the
// service starts listening, one while a paired phone keeps checking its token and uploading.
// Reports per wave the uploads refused at their head, the time from head to reply (median and
// worst), the peak bytes in the service's temporary folder (where bodies are spooled) and the bytes
// the service wrote to storage meanwhile (write_bytes of /proc/<pid>/io).
//
// Usage: anonymous-bodies-benchmark [clients] [MiB per client] [service program]
#include "Support/BridgeServiceProcess.hpp"
#include "Support/LargeBodyClient.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "ZephrinBridgeShared/Support/Sha256.hpp"
#include "ZephrinDodIzozud/Application/PairingApplication/PairedDeviceRecord.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace zephrin;
using namespace zephrin::testing;
using namespace std::chrono_literals;

double milliseconds(std::chrono::steady_clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// Bytes the process caused to be written to storage, from /proc/<pid>/io; -1 when unreadable.
long long writeBytes(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string line; std::getline(io, line);)
        if (line.rfind("write_bytes:", 0) == 0) return std::stoll(line.substr(12));
    return -1;
}

void wave(const char* name, const BridgeServiceProcess& service, const std::filesystem::path& temporaryFolder, int clients,
          std::int64_t bytesPerClient, int firstAddress) {
    FolderWatcher spool(temporaryFolder);
    const long long writtenBefore = writeBytes(service.pid());
    std::vector<std::future<LargeBodyOutcome>> running;
    for (int i = 0; i < clients; ++i) {
        LargeBodyRequest request;
        request.head = "POST /interop/print-task/v1/upload HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Zephrin-Bridge-Token: " +
                       sha256Hex("stranger " + std::to_string(i)) + "\r\n";
        request.declaredBodyBytes = bytesPerClient;
        request.maximumBytesToSend = bytesPerClient;
        request.sourceAddress = "127.0.0." + std::to_string(firstAddress + i % 100);
        request.replyLimit = 120s;
        running.push_back(std::async(std::launch::async, [port = service.port(), request] { return sendLargeBody(port, request); }));
    }
    std::vector<double> replyMilliseconds;
    int refusedAtHead = 0;
    for (auto& client : running) {
        const LargeBodyOutcome outcome = client.get();
        if (outcome.statusCode == 401 && outcome.bodyBytesSent < bytesPerClient) ++refusedAtHead;
        if (outcome.statusCode != 0) replyMilliseconds.push_back(milliseconds(outcome.replyAfter));
    }
    const long long written = writeBytes(service.pid()) - writtenBefore;
    const std::uintmax_t spoolPeak = spool.stop();
    std::sort(replyMilliseconds.begin(), replyMilliseconds.end());
    const double median = replyMilliseconds.empty() ? -1 : replyMilliseconds[replyMilliseconds.size() / 2];
    const double worst = replyMilliseconds.empty() ? -1 : replyMilliseconds.back();
    std::printf("%-28s refused at head %d/%d  reply median %.1f ms, worst %.1f ms  spool peak %ju bytes  written %lld bytes\n", name,
                refusedAtHead, clients, median, worst, spoolPeak, written);
}

} // namespace

int main(int argc, char** argv) {
    const int clients = argc > 1 ? std::stoi(argv[1]) : 50;
    const std::int64_t bytesPerClient = (argc > 2 ? std::stoll(argv[2]) : 50) * 1024 * 1024;
    const std::string program = argc > 3 ? argv[3] : ZEPHRIN_SERVICE_PROGRAM;

    TemporaryDirectory home;
    const std::string phoneToken = sha256Hex("the paired phone");
    const auto pairedAt = std::chrono::system_clock::now() - 24h;
    home.write("data/ZephrinDodIzozud/Security/paired-devices.v1.json",
               encodePairedDeviceRecords({{"ana", "Ana", std::nullopt, sha256Hex(phoneToken), pairedAt, pairedAt, std::nullopt}}));
    BridgeServiceProcess service(program, {"--port", "0", "--queue", "Office_Printer"}, home.path(),
                                 {{"CUPS_SERVER", (home.path() / "no-scheduler.sock").string()}});
    service.awaitBanner();
    std::printf("%d clients x %lld MiB with a wrong token, service %s\n", clients, static_cast<long long>(bytesPerClient >> 20), program.c_str());

    wave("at start", service, home.path() / "tmp", clients, bytesPerClient, 10);

    std::atomic<bool> attacking = true;
    std::atomic<int> phoneRequests = 0, phoneRefused = 0;
    std::thread phone([&] {
        const std::string head = "POST /interop/print-task/v1/upload HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Zephrin-Bridge-Token: " + phoneToken + "\r\n";
        while (attacking) {
            // Read whole and kept in memory (below the spool threshold), then refused for its missing metadata.
            const LargeBodyOutcome outcome = sendLargeBody(service.port(), {head, 400 * 1024, 400 * 1024, "", 60s});
            ++phoneRequests;
            if (outcome.statusCode == 401 || outcome.statusCode == 503 || outcome.statusCode == 0) ++phoneRefused;
        }
    });
    std::this_thread::sleep_for(100ms);
    wave("while a phone uploads", service, home.path() / "tmp", clients, bytesPerClient, 130);
    attacking = false;
    phone.join();
    std::printf("the phone's uploads: %d, of them refused for their token or unanswered: %d\n", phoneRequests.load(), phoneRefused.load());
    return 0;
}
