/*
 * Checks that ZRCUPSClient rejects bad arguments with a fixed code and message before it contacts
 * CUPS or takes a rate-limit slot. It also checks that accepted socket device URIs get as far as
 * the connection, and how ZRCUPSStandingOfNamedJob judges a job that shares a submission's name.
 * Each refused call runs through failureWithoutServer, whose fresh thread points libcups at a
 * socket path that does not exist. The fixture's client uses one limiter, whose bucket count shows
 * whether any slot was taken.
 */
#include "ZephrinCUPSKit/ZRCUPSClient.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <functional>
#include <vector>
#include <thread>

namespace zephrin {
namespace {

using testing::TemporaryDirectory;

// One table row: a label for failure messages, the call to make on the client, and the expected
// numeric code and description.
struct Refusal {
    const char* name;
    std::function<void(const ZRCUPSClient&)> call;
    int code;
    const char* message;
};

// Runs the call on a thread whose libcups talks to a server that does not exist: a call that got past its
// checks would fail with code 5 instead of its own refusal.
std::optional<ZRCUPSError> failureWithoutServer(const std::function<void()>& call) {
    // Written on the worker thread and read only after join, so the result is complete when
    // returned; an exception other than ZRCUPSError thrown there is not caught and ends the
    // process.
    std::optional<ZRCUPSError> failure;
    std::thread thread([&] {
        // The server is set on this new thread alone, so the test thread's libcups setting is left
        // as it was.
        cupsSetServer("/nonexistent/zephrin-no-cupsd.sock");
        try {
            call();
        } catch (const ZRCUPSError& error) {
            failure = error;
        }
    });
    thread.join();
    return failure;
}

class ZRCUPSClientArguments : public ::testing::Test {
protected:
    TemporaryDirectory directory;
    // Declared before the client, which is built from it, and kept for the bucket count check at
    // the end.
    ZRCUPSRateLimiter limiter;
    ZRCUPSClient client{limiter};
    // A short file named .jpg, enough for the checks that look only at the path and extension.
    const std::string jpeg = directory.write("page-0.jpg", std::string("\xFF\xD8\xFF\xE0", 4)).string();
    // The capital .PPD extension is accepted as a PPD file: the display-name case and the
    // accepted-device test both get past the PPD checks with it.
    const std::string ppd = directory.write("queue.PPD", "*PPD-Adobe: \"4.3\"\n").string();
};

TEST_F(ZRCUPSClientArguments, RefusedBeforeAnyCUPSContactOrRateLimitSlot) {
    // Carries a [ZR-...] tag, so submissions using it get past the job-name check to the later
    // checks; the 161-character name below is the 4 characters of [ZR- plus 157.
    const std::string tagged = "Photo [ZR-0123456789ab]";
    const std::string q = "Zephrin_Queue";
    // Codes pair with messages: 1 queue name, 2 job id, 3 copies, 4 unsupported value, 8 file, 9
    // printing permission, 10 job name or prefix, 11 queue-change permission, 12 device URI, 13
    // PPD. Some rows show the order of checks: submit without permission also names the bad queue
    // a/b yet gets 9, and a .jpg declared as PDF reaches the file check only after name, format
    // and copies pass. Limits: a 129-character queue name is refused, job id 2147483648 is one
    // past the largest signed 32-bit value, timeouts must be 1 to 30, and copies 1 to 9.
    const Refusal refusals[] = {
        {"queue name with slash", [&](auto& c) { c.printerAttributes("a/b"); }, 1, "Invalid CUPS queue name."},
        {"no attribute requested", [&](auto& c) { c.printerAttributes(q, {}); }, 4, "No printer attribute requested."},
        {"queue name of 129", [&](auto& c) { c.ppdOptions(std::string(129, 'q')); }, 1, "Invalid CUPS queue name."},
        {"jobs on empty queue", [&](auto& c) { c.jobs("", "all"); }, 1, "Invalid CUPS queue name."},
        {"which-jobs pending", [&](auto& c) { c.jobs(q, "pending"); }, 4, "Unsupported which-jobs value."},
        {"job id 0", [&](auto& c) { c.jobAttributes(0); }, 2, "Invalid CUPS job id."},
        {"job id beyond 32 bits", [&](auto& c) { c.jobAttributes(2147483648LL); }, 2, "Invalid CUPS job id."},
        {"device time-out 0", [&](auto& c) { c.availableDevices(0); }, 4,
         "Device discovery timeout must be between 1 and 30 seconds."},
        {"device time-out 31", [&](auto& c) { c.availableDevices(31); }, 4,
         "Device discovery timeout must be between 1 and 30 seconds."},
        {"validate copies 0", [&](auto& c) { c.validateJob(q, "image/jpeg", {}, 0); }, 3,
         "Copies must be between 1 and 9."},
        {"validate copies 10", [&](auto& c) { c.validateJob(q, "image/jpeg", {}, 10); }, 3,
         "Copies must be between 1 and 9."},
        {"validate format", [&](auto& c) { c.validateJob(q, "text/plain", {}, 1); }, 4, "Unsafe document format."},
        {"validate option", [&](auto& c) { c.validateJob(q, "image/jpeg", {{"copies", "2"}}, 1); }, 4,
         "CUPS option copies is not allowed by Zephrin."},
        {"submit without permission", [&](auto& c) { c.submitFiles("a/b", {}, "", "", {}, 0, false); }, 9,
         "Physical printing is disabled for this call."},
        // The job name is checked before the files, the options and CUPS.
        {"submit untagged name", [&](auto& c) { c.submitFiles(q, {"relative"}, "Photo", "image/jpeg", {}, 1, true); }, 10,
         "Zephrin submissions require a tracked [ZR-...] job name."},
        {"submit name of 161", [&](auto& c) { c.submitFiles(q, {jpeg}, "[ZR-" + std::string(157, 'n'), "image/jpeg", {}, 1, true); },
         10, "Zephrin submissions require a tracked [ZR-...] job name."},
        {"submit name with tab", [&](auto& c) { c.submitFiles(q, {jpeg}, "Photo\t[ZR-1]", "image/jpeg", {}, 1, true); }, 10,
         "Zephrin submissions require a tracked [ZR-...] job name."},
        {"submit format", [&](auto& c) { c.submitFiles(q, {jpeg}, tagged, "image/gif", {}, 1, true); }, 4,
         "Unsafe document format."},
        {"submit copies", [&](auto& c) { c.submitFiles(q, {jpeg}, tagged, "image/jpeg", {}, 10, true); }, 3,
         "Copies must be between 1 and 9."},
        {"submit file", [&](auto& c) { c.submitFiles(q, {jpeg}, tagged, "application/pdf", {}, 1, true); }, 8,
         "Print file extension does not match the declared document format."},
        {"submit option", [&](auto& c) { c.submitFiles(q, {jpeg}, tagged, "image/jpeg", {{"sides", "two-sided-long-edge"}}, 1, true); },
         4, "CUPS option sides has a value outside the Zephrin safety allowlist."},
        {"cancel without prefix", [&](auto& c) { c.cancelJob(q, 5, std::nullopt); }, 10,
         "Cancel requires a safe Zephrin job name prefix."},
        {"cancel with empty prefix", [&](auto& c) { c.cancelJob(q, 5, ""); }, 10,
         "Cancel requires a safe Zephrin job name prefix."},
        {"cancel job 0", [&](auto& c) { c.cancelJob(q, 0, "Photo"); }, 2, "Invalid CUPS job id."},
        {"manage without permission", [&](auto& c) { c.createOrUpdateManagedQueue("Zephrin_A", "socket://h", ppd, "A", false); },
         11, "Queue modification is disabled for this call."},
        {"manage foreign queue", [&](auto& c) { c.createOrUpdateManagedQueue("Office", "socket://h", ppd, "A", true); }, 1,
         "Zephrin can only manage Zephrin_* queues."},
        {"manage empty device", [&](auto& c) { c.createOrUpdateManagedQueue("Zephrin_A", "", ppd, "A", true); }, 12,
         "Invalid printer device URI."},
        {"manage ipp device", [&](auto& c) { c.createOrUpdateManagedQueue("Zephrin_A", "ipp://10.0.0.5", ppd, "A", true); },
         12, "Managed Zephrin queue creation only allows socket:// device URIs."},
        {"manage socket without host", [&](auto& c) { c.createOrUpdateManagedQueue("Zephrin_A", "socket://", ppd, "A", true); },
         12, "Managed Zephrin queue creation only allows socket:// device URIs."},
        {"manage other port", [&](auto& c) { c.createOrUpdateManagedQueue("Zephrin_A", "socket://10.0.0.5:9101", ppd, "A", true); },
         12, "Managed Zephrin socket queues must use printer port 9100."},
        {"manage relative PPD", [&](auto& c) { c.createOrUpdateManagedQueue("Zephrin_A", "socket://h", "q.ppd", "A", true); },
         13, "PPD path must be absolute."},
        {"manage PPD extension", [&](auto& c) { c.createOrUpdateManagedQueue("Zephrin_A", "socket://h", jpeg, "A", true); },
         13, "Managed queue creation requires a .ppd file."},
        {"manage missing PPD", [&](auto& c) { c.createOrUpdateManagedQueue("Zephrin_A", "socket://h", "/nonexistent/q.ppd", "A", true); },
         13, "PPD file must exist and be readable."},
        // libcups would read the file named before the NUL, which need not be a PPD at all.
        {"manage PPD path holding a NUL",
         [&](auto& c) { c.createOrUpdateManagedQueue("Zephrin_A", "socket://h", jpeg + std::string("\0.ppd", 5), "A", true); },
         13, "PPD file must exist and be readable."},
        {"manage display name", [&](auto& c) { c.createOrUpdateManagedQueue("Zephrin_A", "socket://h", ppd, "", true); },
         10, "Unsafe managed queue display name."},
        {"delete without permission", [&](auto& c) { c.deleteManagedQueue("Zephrin_A", false); }, 11,
         "Queue modification is disabled for this call."},
        {"delete foreign queue", [&](auto& c) { c.deleteManagedQueue("Office", true); }, 1,
         "Zephrin can only delete Zephrin_* queues."},
    };
    // Each refusal runs on its own thread and must throw the code and message from its row.
    for (const Refusal& refusal : refusals) {
        const auto error = failureWithoutServer([&] { refusal.call(client); });
        ASSERT_TRUE(error.has_value()) << refusal.name;
        EXPECT_EQ(error->codeValue(), refusal.code) << refusal.name;
        EXPECT_EQ(error->description(), refusal.message) << refusal.name;
        // Every refusal carries the same error domain.
        EXPECT_EQ(error->domain(), "ZephrinCUPSKitErrorDomain");
    }
    // No row took a rate-limit slot: the limiter holds no bucket after all the calls.
    EXPECT_EQ(limiter.bucketCount(), 0u);
}

TEST_F(ZRCUPSClientArguments, AcceptedManagedDevicesGetAsFarAsTheConnection) {
    // The scheme is matched without regard to case, and port 9100 may be given or left out.
    for (const char* device : {"socket://10.0.0.5", "SOCKET://10.0.0.5:9100"}) {
        const auto error = failureWithoutServer(
            [&] { client.createOrUpdateManagedQueue("Zephrin_Shop", device, ppd, "Shop printer", true); });
        ASSERT_TRUE(error.has_value()) << device;
        // A connection failure shows that every argument check passed and only the scheduler was
        // out of reach.
        EXPECT_EQ(error->code(), ZRCUPSErrorCode::cupsConnectionFailed) << device;
        EXPECT_EQ(error->description(), "Unable to connect to local CUPS server.");
        EXPECT_TRUE(error->userInfo().contains("cups_error"));
    }
}

// A job of the submission's name is its job only when CUPS printed it or holds its documents; one that
// a killed process created without them waits to be cancelled, and one that ended empty is ignored.
TEST(ZRCUPSNamedJobStandingTest, JudgesAJobOfTheSameNameByItsDocuments) {
    using Standing = ZRCUPSNamedJobStanding;
    // Job attributes as CUPS reports them, the number of files the submission has, and the
    // standing expected.
    struct Case {
        const char* name;
        nlohmann::json attributes;
        std::size_t documentCount;
        Standing standing;
    };
    // Read with IPP job states 3 pending, 4 held, 5 processing, 7 canceled, 8 aborted and 9
    // completed. Two of three documents still awaits, since fewer than the submission's count are
    // held. A canceled or aborted job with neither documents nor size ended empty, but a nonzero
    // job-k-octets counts as submitted even with no documents listed. A completed job counts as
    // submitted whatever its counts, and an object with no job-state at all also counts as
    // submitted.
    const std::vector<Case> cases = {
        {"created, no document", {{"job-state", 3}, {"number-of-documents", 0}, {"job-k-octets", 0}}, 1, Standing::awaitingDocuments},
        {"held, no document", {{"job-state", 4}, {"number-of-documents", 0}, {"job-k-octets", 0}}, 1, Standing::awaitingDocuments},
        {"pending with its document", {{"job-state", 3}, {"number-of-documents", 1}, {"job-k-octets", 1}}, 1, Standing::submitted},
        {"printing with its document", {{"job-state", 5}, {"number-of-documents", 1}, {"job-k-octets", 2}}, 1, Standing::submitted},
        {"two of three documents", {{"job-state", 3}, {"number-of-documents", 2}, {"job-k-octets", 9}}, 3, Standing::awaitingDocuments},
        {"three of three documents", {{"job-state", 3}, {"number-of-documents", 3}, {"job-k-octets", 9}}, 3, Standing::submitted},
        {"completed", {{"job-state", 9}, {"number-of-documents", 0}, {"job-k-octets", 0}}, 1, Standing::submitted},
        {"aborted without files", {{"job-state", 8}, {"number-of-documents", 0}, {"job-k-octets", 0}}, 1, Standing::endedEmpty},
        {"canceled empty", {{"job-state", 7}}, 1, Standing::endedEmpty},
        {"canceled with its document", {{"job-state", 7}, {"number-of-documents", 1}, {"job-k-octets", 1}}, 1, Standing::submitted},
        {"aborted, files purged", {{"job-state", 8}, {"number-of-documents", 0}, {"job-k-octets", 4}}, 1, Standing::submitted},
        {"pending, no count but a size", {{"job-state", 3}, {"job-k-octets", 4}}, 1, Standing::submitted},
        {"no state at all", nlohmann::json::object(), 1, Standing::submitted},
    };
    for (const Case& entry : cases)
        EXPECT_EQ(ZRCUPSStandingOfNamedJob(entry.attributes, entry.documentCount), entry.standing) << entry.name;
}

} // namespace
} // namespace zephrin
