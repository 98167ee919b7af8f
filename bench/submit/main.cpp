// bench/submit: a bundle of two phone-sized JPEG photos to the printer, through the bridge against lp.
// Three roads run in each round, one after the other, against one private scheduler whose queues print
// to loopback virtual printers:
//  - curl sends the bundle through the bridge's HTTP server (it asks to continue before a body of that
//    size); the bridge reads, checks, stages and records it durably, answers, and its durable job
//    worker hands it to CUPS;
//  - lp sends the same photo files with the options of the bridge's resolved job to the same queue;
//  - the bridge's submission called in process (no HTTP), to tell the HTTP server's share.
// Each road is timed from its start (curl's start, lp's start, the call) to the CUPS job (the bridge's
// durable record spooled with its CUPS job; lp's exit, once its job holds every document) and to the
// printer file (the virtual printer has received the whole job). Each job prints before the next
// road starts, so no road pays for another's filters; lp and curl take turns going first.
// The CUPS client admits 3 submissions per queue in 30 seconds. So that no road meets that limit, the
// bridge's roads take turns over two queues each (lp shares curl's queue of the round, which costs the
// bridge nothing), and a submission that would be a queue's fourth within 31 seconds waits first; the
// time spent so waiting is reported and never counted.
// Usage: submit-benchmark [rounds] [photo width].
#include "ImageBundleSchedulerRoad.hpp"

#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPServer.hpp"

#include <vips/vips8>

#include <algorithm>
#include <chrono>
#include <deque>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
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

// One queue with its virtual printer and the bridge's road to it, and when its submissions reached CUPS.
struct Lane {
    std::unique_ptr<testing::ImageBundleSchedulerRoad> road;
    std::unique_ptr<LocalHTTPServer> server;
    std::deque<Clock::time_point> submissions;
    std::size_t printed = 0;
};

// Waits, when the bridge's next submission on the lane would be its queue's fourth in the CUPS
// client's window, until it is not; gives the time waited.
Clock::duration paceBridgeSubmission(const Lane& lane) {
    constexpr auto window = std::chrono::seconds(31);
    if (lane.submissions.size() < 3) return Clock::duration::zero();
    const Clock::time_point admissible = lane.submissions[lane.submissions.size() - 3] + window;
    const Clock::time_point before = Clock::now();
    if (admissible <= before) return Clock::duration::zero();
    std::this_thread::sleep_until(admissible);
    return Clock::now() - before;
}

// When a road's job reached CUPS and its printer, measured from the road's start.
struct Arrival {
    Clock::duration cupsJob{};
    Clock::duration printerFile{};
    std::uintmax_t printerFileBytes = 0;
};

// Polls every millisecond, at most two minutes, until the lane's printer has received its next job and,
// when jobID is given, the bridge's durable record of it has reached CUPS; the times are measured from
// start. Throws when either does not happen.
Arrival waitForArrival(Lane& lane, Clock::time_point start, const std::optional<std::string>& jobID) {
    const Clock::time_point deadline = Clock::now() + std::chrono::minutes(2);
    const std::size_t count = ++lane.printed;
    std::optional<Clock::duration> cupsJob;
    std::optional<Clock::duration> printerFile;
    std::vector<fs::path> files;
    for (;;) {
        if (!cupsJob && jobID) {
            const std::optional<BridgeDurablePrintJobRecord> record = lane.road->durableStore->record(*jobID);
            if (record && record->state == BridgeDurablePrintJobRecord::State::spooled && record->cupsJobID) {
                cupsJob = Clock::now() - start;
                lane.submissions.push_back(Clock::now());
            } else if (record && record->state == BridgeDurablePrintJobRecord::State::failed) {
                throw std::runtime_error("the bridge's job failed: " + record->failureMessage.value_or(""));
            }
        }
        if (!printerFile && (files = lane.road->printer.jobFiles()).size() >= count) printerFile = Clock::now() - start;
        if (printerFile && (cupsJob || !jobID)) break;
        if (Clock::now() > deadline)
            throw std::runtime_error(std::string(printerFile ? "the bridge's job did not reach CUPS" : "the printer did not receive job ") +
                                     std::to_string(count) + ":\n" + testing::PrivateCupsd::shared().errorLog());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {cupsJob.value_or(Clock::duration::zero()), *printerFile, fs::file_size(files[count - 1])};
}

// Medians of one road's rounds.
struct RoadTimes {
    std::vector<double> cupsJob;
    std::vector<double> printerFile;
    std::vector<double> accepted;

    void add(const Arrival& arrival) {
        cupsJob.push_back(milliseconds(arrival.cupsJob));
        printerFile.push_back(milliseconds(arrival.printerFile));
    }
};

int run(int rounds, int width) {
    testing::PrivateCupsd::shared();
    // Two lanes for the bridge's road through HTTP (lp goes with it), two for the one in process.
    std::vector<Lane> httpLanes(2);
    std::vector<Lane> inProcessLanes(2);
    int queueNumber = 0;
    for (std::vector<Lane>* lanes : {&httpLanes, &inProcessLanes})
        for (Lane& lane : *lanes) lane.road = std::make_unique<testing::ImageBundleSchedulerRoad>("Zephrin_Submit_Bench_" + std::to_string(++queueNumber));
    for (Lane& lane : httpLanes) lane.server = startHTTPRoad(*lane.road);

    const testing::ImageBundleSchedulerRoad& first = *httpLanes.front().road;
    std::vector<std::string> pages;
    std::vector<fs::path> pageFiles;
    for (int index = 0; index < 2; ++index) {
        pageFiles.push_back(first.folder.path() / ("photo-" + std::to_string(index) + ".jpg"));
        pages.push_back(writePhonePhoto(pageFiles.back(), width, index));
    }
    std::cout << "bundle: 2 JPEG photos of " << width << " x " << width * 3 / 4 << " pixels, " << (pages[0].size() + pages[1].size()) / 1024
              << " KiB\n";

    RoadTimes http;
    RoadTimes lp;
    RoadTimes inProcess;
    Clock::duration paced{};
    std::size_t printerFileMismatches = 0;
    // Round 0 warms every road up (capability caches, scheduler, page cache) and is not counted.
    for (int round = 0; round <= rounds; ++round) {
        Lane& httpLane = httpLanes[static_cast<std::size_t>(round) % httpLanes.size()];
        Lane& inProcessLane = inProcessLanes[static_cast<std::size_t>(round) % inProcessLanes.size()];
        testing::ImageBundleSchedulerRoad& httpRoad = *httpLane.road;
        testing::ImageBundleSchedulerRoad& inProcessRoad = *inProcessLane.road;

        // The bridge called in process.
        paced += paceBridgeSubmission(inProcessLane);
        // The periodic scan saw the printer idle a moment ago.
        inProcessRoad.cachedState->update({{inProcessRoad.queue, QueueStatus::idle}}, inProcessRoad.runtime.now());
        const PrintApplicationRequestEnvelope request = inProcessRoad.validatedRequest(pages, "bench-" + std::to_string(round));
        const Clock::time_point inProcessStart = Clock::now();
        const PrintSubmissionResult accepted = inProcessRoad.submissions.submitImageBundle(inProcessRoad.input->makeImageBundleSubmissionCommand(request));
        const Clock::duration acceptanceTime = Clock::now() - inProcessStart;
        const Arrival inProcessArrival = waitForArrival(inProcessLane, inProcessStart, accepted.jobID);
        const std::optional<BridgeDurablePrintJobRecord> record = inProcessRoad.durableStore->record(accepted.jobID);

        // lp with the options of the bridge's resolved job.
        const auto runLP = [&] {
            std::vector<std::string> command{"/usr/bin/lp", "-d", httpRoad.queue, "-t", "Loopback photos lp " + std::to_string(round)};
            for (const auto& [name, value] : record->options) command.insert(command.end(), {"-o", name + "=" + value});
            for (const fs::path& file : pageFiles) command.push_back(file.string());
            const fs::path log = httpRoad.folder.path() / "lp.log";
            const Clock::time_point start = Clock::now();
            const int status = testing::runProgram(command, log);
            const Clock::duration exited = Clock::now() - start;
            if (status != 0) throw std::runtime_error("lp failed: " + testing::readFile(log));
            Arrival arrival = waitForArrival(httpLane, start, std::nullopt);
            arrival.cupsJob = exited;
            return arrival;
        };
        // curl through the bridge's HTTP server; gives the arrival and when the reply came.
        const auto runCurl = [&] {
            paced += paceBridgeSubmission(httpLane);
            httpRoad.cachedState->update({{httpRoad.queue, QueueStatus::idle}}, httpRoad.runtime.now());
            const PrintApplicationRequestEnvelope sent = httpRoad.validatedRequest(pages, "bench-http-" + std::to_string(round));
            const fs::path bodyFile = httpRoad.folder.path() / "bundle.body";
            std::ofstream(bodyFile, std::ios::binary | std::ios::trunc) << sent.body.view();
            const fs::path log = httpRoad.folder.path() / "curl.log";
            const fs::path reply = httpRoad.folder.path() / "reply";
            fs::remove(log);
            const Clock::time_point start = Clock::now();
            const int status = testing::runProgram(curlArguments(sent, httpLane.server->boundPort(), bodyFile, reply), log);
            const Clock::duration answered = Clock::now() - start;
            if (status != 0 || testing::readFile(log) != "200")
                throw std::runtime_error("the upload through HTTP failed: " + testing::readFile(log) + " " + testing::readFile(reply));
            return std::pair{waitForArrival(httpLane, start, testing::readFile(reply)), answered};
        };
        Arrival lpArrival;
        std::pair<Arrival, Clock::duration> curl;
        if (round % 2 == 0) {
            lpArrival = runLP();
            curl = runCurl();
        } else {
            curl = runCurl();
            lpArrival = runLP();
        }
        if (curl.first.printerFileBytes != lpArrival.printerFileBytes) ++printerFileMismatches;

        if (round == 0) continue;
        inProcess.add(inProcessArrival);
        inProcess.accepted.push_back(milliseconds(acceptanceTime));
        lp.add(lpArrival);
        http.add(curl.first);
        http.accepted.push_back(milliseconds(curl.second));
        std::printf("round %2d: to the CUPS job / to the printer file: curl through HTTP %7.1f / %7.1f ms (answered after %6.1f)   "
                    "lp %7.1f / %7.1f ms   in process %7.1f / %7.1f ms (accepted after %6.1f)\n",
                    round, http.cupsJob.back(), http.printerFile.back(), http.accepted.back(), lp.cupsJob.back(), lp.printerFile.back(),
                    inProcess.cupsJob.back(), inProcess.printerFile.back(), inProcess.accepted.back());
    }

    std::printf("median of %d rounds, photo to the printer file: curl through the bridge %.1f ms, lp %.1f ms, ratio %.3f (goal: at most 1.0)\n",
                rounds, median(http.printerFile), median(lp.printerFile), median(http.printerFile) / median(lp.printerFile));
    std::printf("median of %d rounds, to the CUPS job: curl through the bridge %.1f ms (answered after %.1f ms), lp %.1f ms, ratio %.2f\n",
                rounds, median(http.cupsJob), median(http.accepted), median(lp.cupsJob), median(http.cupsJob) / median(lp.cupsJob));
    std::printf("median of %d rounds, in process: to the CUPS job %.1f ms (accepted after %.1f ms), to the printer file %.1f ms\n", rounds,
                median(inProcess.cupsJob), median(inProcess.accepted), median(inProcess.printerFile));
    std::printf("waited %.1f s in all so that no queue met the CUPS client's submission limit (not counted)\n",
                std::chrono::duration<double>(paced).count());
    if (printerFileMismatches > 0)
        std::printf("warning: in %zu rounds the printer files of lp and the bridge differ in size: the jobs' options differ\n",
                    printerFileMismatches);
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
