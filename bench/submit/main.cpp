// bench/submit: the time from a complete image-bundle request to the CUPS job it becomes (the bundle
// read, checked, staged and recorded durably, then handed to CUPS by the durable job worker), against
// lp of the same files with the same options to the same queue; and the same bundle sent by curl
// through the bridge's HTTP server (curl asks to continue before a body of that size), from curl's
// start to the CUPS job. The roads run in the same process against one private scheduler,
// alternating; every job prints before the next round starts, so no road pays for another's filters.
// Usage: submit-benchmark [rounds] [photo width].
#include "ImageBundleSchedulerRoad.hpp"

#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServer.hpp"

#include <vips/vips8>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace zephrin;
using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A 4:3 photo of the width with the grain of a phone camera's, saved as JPEG at the quality phones
// use; returns its bytes.
std::string writePhonePhoto(const fs::path& path, int width, double seed) {
    const int height = width * 3 / 4;
    const auto noise = [&](double sigma) {
        return vips::VImage::gaussnoise(width, height, vips::VImage::option()->set("sigma", sigma)->set("mean", 128.0 + seed));
    };
    const vips::VImage image = noise(18).bandjoin({noise(22), noise(26)}).gaussblur(1.2).cast(VIPS_FORMAT_UCHAR);
    image.jpegsave(path.c_str(), vips::VImage::option()->set("Q", 85));
    return testing::readFile(path);
}

// Waits until the virtual printer has received count jobs.
void waitUntilPrinted(const testing::ImageBundleSchedulerRoad& road, std::size_t count) {
    if (road.printer.waitForJobs(count).size() < count)
        throw std::runtime_error("the printer did not receive job " + std::to_string(count) + ":\n" + testing::PrivateCupsd::shared().errorLog());
}

// The bridge's HTTP server on 127.0.0.1 in front of the road's submission service, as the router
// hands it a submission: the request's headers and body become the command.
std::unique_ptr<LocalHTTPServer> startHTTPRoad(testing::ImageBundleSchedulerRoad& road) {
    LocalHTTPServerConfiguration configuration;
    configuration.bindAddress = "127.0.0.1";
    configuration.requestBodyLimitBytes = 256 << 20;
    configuration.requestTimeoutMilliseconds = 300000;
    configuration.responseProvider = [&road](const LocalHTTPRequestResult& result) {
        if (!std::holds_alternative<HTTPRequest>(result)) return HTTPResponse{500, "text/plain; charset=utf-8", "failed", {}};
        const HTTPRequest& request = std::get<HTTPRequest>(result);
        try {
            const PrintSubmissionResult accepted =
                road.submissions.submitImageBundle(road.input->makeImageBundleSubmissionCommand({request.headers, request.body}));
            return HTTPResponse{200, "text/plain; charset=utf-8", accepted.jobID, {}};
        } catch (const std::exception& error) {
            return HTTPResponse{500, "text/plain; charset=utf-8", error.what(), {}};
        }
    };
    auto server = std::make_unique<LocalHTTPServer>(std::move(configuration));
    server->start();
    return server;
}

// curl's arguments to send request to the server: its headers, and its body from bodyFile.
std::vector<std::string> curlArguments(const PrintApplicationRequestEnvelope& request, std::uint16_t port, const fs::path& bodyFile,
                                       const fs::path& replyFile) {
    std::vector<std::string> curl{"/usr/bin/curl", "-sS", "-o", replyFile.string(), "-w", "%{http_code}", "-X", "POST",
                                  "http://127.0.0.1:" + std::to_string(port) + "/submit/images"};
    for (const auto& [name, value] : request.headers) curl.insert(curl.end(), {"-H", name + ": " + value});
    curl.insert(curl.end(), {"--data-binary", "@" + bodyFile.string()});
    return curl;
}

// Waits until the durable record of jobID has reached CUPS (the worker may still be handing it over
// when its queue has run), at most a minute; gives the record.
BridgeDurablePrintJobRecord waitUntilSpooled(const testing::ImageBundleSchedulerRoad& road, const std::string& jobID) {
    const Clock::time_point deadline = Clock::now() + std::chrono::minutes(1);
    for (;;) {
        const std::optional<BridgeDurablePrintJobRecord> record = road.durableStore->record(jobID);
        if (record && record->state == BridgeDurablePrintJobRecord::State::spooled && record->cupsJobID) return *record;
        if (Clock::now() > deadline || (record && record->state == BridgeDurablePrintJobRecord::State::failed))
            throw std::runtime_error("the bridge's job did not reach CUPS: " +
                                     (record ? std::string(rawValue(record->state)) + " " + record->failureMessage.value_or("") : "no record"));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

int run(int rounds, int width) {
    testing::PrivateCupsd::shared();
    testing::ImageBundleSchedulerRoad road("Zephrin_Submit_Bench");

    std::vector<std::string> pages;
    std::vector<fs::path> pageFiles;
    for (int index = 0; index < 2; ++index) {
        pageFiles.push_back(road.folder.path() / ("photo-" + std::to_string(index) + ".jpg"));
        pages.push_back(writePhonePhoto(pageFiles.back(), width, index));
    }
    std::cout << "bundle: 2 JPEG photos of " << width << " x " << width * 3 / 4 << " pixels, " << (pages[0].size() + pages[1].size()) / 1024
              << " KiB\n";

    std::vector<double> bridgeTimes;
    std::vector<double> acceptanceTimes;
    std::vector<double> lpTimes;
    std::vector<double> httpTimes;
    std::size_t printed = 0;
    const std::unique_ptr<LocalHTTPServer> server = startHTTPRoad(road);
    // Round 0 warms both roads up (capability cache, scheduler, page cache) and is not counted.
    for (int round = 0; round <= rounds; ++round) {
        // The periodic scan saw the printer idle a moment ago.
        road.cachedState->update({{road.queue, QueueStatus::idle}}, road.runtime.now());
        const PrintApplicationRequestEnvelope request = road.validatedRequest(pages, "bench-" + std::to_string(round));

        const Clock::time_point bridgeStart = Clock::now();
        const PrintSubmissionResult accepted = road.submissions.submitImageBundle(road.input->makeImageBundleSubmissionCommand(request));
        const Clock::duration acceptanceTime = Clock::now() - bridgeStart;
        runAndWait(*road.serialQueue, [] {});
        const std::optional<BridgeDurablePrintJobRecord> record = waitUntilSpooled(road, accepted.jobID);
        const Clock::duration bridgeTime = Clock::now() - bridgeStart;
        waitUntilPrinted(road, ++printed);

        std::vector<std::string> lp{"/usr/bin/lp", "-d", road.queue, "-t", "Loopback photos lp " + std::to_string(round)};
        for (const auto& [name, value] : record->options) lp.insert(lp.end(), {"-o", name + "=" + value});
        for (const fs::path& file : pageFiles) lp.push_back(file.string());
        const fs::path lpLog = road.folder.path() / "lp.log";
        const Clock::time_point lpStart = Clock::now();
        const int status = testing::runProgram(lp, lpLog);
        const Clock::duration lpTime = Clock::now() - lpStart;
        if (status != 0) throw std::runtime_error("lp failed: " + testing::readFile(lpLog));
        waitUntilPrinted(road, ++printed);

        road.cachedState->update({{road.queue, QueueStatus::idle}}, road.runtime.now());
        const PrintApplicationRequestEnvelope sent = road.validatedRequest(pages, "bench-http-" + std::to_string(round));
        const fs::path bodyFile = road.folder.path() / "bundle.body";
        std::ofstream(bodyFile, std::ios::binary | std::ios::trunc) << sent.body.view();
        const fs::path curlLog = road.folder.path() / "curl.log";
        fs::remove(curlLog);
        const Clock::time_point httpStart = Clock::now();
        const int curlStatus = testing::runProgram(curlArguments(sent, server->boundPort(), bodyFile, road.folder.path() / "reply"), curlLog);
        if (curlStatus != 0 || testing::readFile(curlLog) != "200")
            throw std::runtime_error("the upload through HTTP failed: " + testing::readFile(curlLog) + " " +
                                     testing::readFile(road.folder.path() / "reply"));
        runAndWait(*road.serialQueue, [] {});
        waitUntilSpooled(road, testing::readFile(road.folder.path() / "reply"));
        const Clock::duration httpTime = Clock::now() - httpStart;
        waitUntilPrinted(road, ++printed);

        if (round == 0) continue;
        bridgeTimes.push_back(milliseconds(bridgeTime));
        acceptanceTimes.push_back(milliseconds(acceptanceTime));
        lpTimes.push_back(milliseconds(lpTime));
        httpTimes.push_back(milliseconds(httpTime));
        std::printf("round %2d: bridge %8.1f ms (accepted after %6.1f ms)   lp %8.1f ms   curl through HTTP %8.1f ms\n", round,
                    bridgeTimes.back(), acceptanceTimes.back(), lpTimes.back(), httpTimes.back());
    }

    const double bridge = median(bridgeTimes);
    const double lpMedian = median(lpTimes);
    std::printf("median of %d rounds: bridge %.1f ms (accepted after %.1f ms), lp %.1f ms, ratio %.2f (goal: at most 1.20)\n", rounds,
                bridge, median(acceptanceTimes), lpMedian, bridge / lpMedian);
    std::printf("median of %d rounds: curl through the bridge's HTTP server %.1f ms, ratio to lp %.2f\n", rounds, median(httpTimes),
                median(httpTimes) / lpMedian);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (VIPS_INIT(argv[0]) != 0) {
        std::cerr << "submit-benchmark: libvips did not start\n";
        return 1;
    }
    try {
        const int rounds = argc > 1 ? std::max(1, std::stoi(argv[1])) : 15;
        const int width = argc > 2 ? std::max(64, std::stoi(argv[2])) : 3024;
        return run(rounds, width);
    } catch (const std::exception& error) {
        std::cerr << "submit-benchmark: " << error.what() << '\n';
        return 1;
    }
}
