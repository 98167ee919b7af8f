/*
 * Carries out the client's CUPS operations: listing destinations, queues, devices, jobs and PPD
 * options; validating and submitting print jobs; cancelling jobs; and adding, changing or deleting
 * managed queues. Each public method first checks its arguments with the require helpers, which
 * throw a numbered ZRCUPSError, then asks the rate limiter to admit the call. It then opens its
 * own ZRCUPSConnection for the exchange and closes it. Answers become JSON through the attribute
 * helpers, and libcups lists sit in owning wrappers that free them on scope exit. Before creating
 * a new job, submitFiles looks for earlier jobs of the same tagged name through jobsForSubmission,
 * documentAttributes and ZRCUPSStandingOfNamedJob.
 */
#include "ZephrinCUPSKit/ZRCUPSClient.hpp"

#include "ZephrinCUPSKit/ZRCUPSAttributes.hpp"
#include "ZephrinCUPSKit/ZRCUPSConnection.hpp"
#include "ZephrinCUPSKit/ZRCUPSText.hpp"
#include "ZephrinCUPSKit/ZRPPDFile.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <iterator>
#include <memory>
#include <pwd.h>
#include <span>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zephrin {
namespace {

// Longest text ZRIsSafeText accepts for a job name, a queue display name and a cancel prefix.
constexpr std::size_t maximumJobNameLength = 160;
// Longest device address that requireManagedDeviceURI accepts.
constexpr std::size_t maximumDeviceURILength = 512;
// Only queue names starting with this may be created, changed or deleted.
constexpr std::string_view managedQueuePrefix = "Zephrin_";
// Every submitted job name must contain this tag somewhere; it is checked with find, not as a
// prefix.
constexpr std::string_view jobNameTag = "[ZR-";

// Lets IPPMessage free a request or answer with ippDelete when it leaves scope.
struct IPPDeleter {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using IPPMessage = std::unique_ptr<ipp_t, IPPDeleter>;

// libcups's option array, freed with the object.
struct CUPSOptionList {
    CUPSOptionList() = default;
    CUPSOptionList(const CUPSOptionList&) = delete;
    CUPSOptionList& operator=(const CUPSOptionList&) = delete;
    // cupsFreeOptions is given the count and the array that add grew, and frees both.
    ~CUPSOptionList() { cupsFreeOptions(count, options); }
    void add(const std::string& name, const std::string& value) {
        // cupsAddOption may reallocate the array and returns the new count, so both fields are
        // updated together.
        count = cupsAddOption(name.c_str(), value.c_str(), count, &options);
    }

    int count = 0;
    cups_option_t* options = nullptr;
};

// libcups's destination list, freed with the object.
struct CUPSDestinationList {
    CUPSDestinationList() = default;
    CUPSDestinationList(const CUPSDestinationList&) = delete;
    CUPSDestinationList& operator=(const CUPSDestinationList&) = delete;
    // A negative count from a failed cupsGetDests2 is clamped to 0, so no entries are walked while
    // freeing.
    ~CUPSDestinationList() { cupsFreeDests(std::max(count, 0), destinations); }

    int count = 0;
    cups_dest_t* destinations = nullptr;
};

// libcups's job list, freed with the object.
struct CUPSJobList {
    CUPSJobList() = default;
    CUPSJobList(const CUPSJobList&) = delete;
    CUPSJobList& operator=(const CUPSJobList&) = delete;
    // As with destinations, a negative count from a failed listing is freed as zero entries.
    ~CUPSJobList() { cupsFreeJobs(std::max(count, 0), jobs); }

    int count = 0;
    cups_job_t* jobs = nullptr;
};

// libcups's last error of this thread as "cups_error" and "cups_error_message".
nlohmann::json cupsErrorInfo() {
    // Meant to be read right after a libcups call; the values describe this thread's most recent
    // failure.
    return {{"cups_error", static_cast<int>(cupsLastError())},
            {"cups_error_message", ZRUTF8Text(cupsLastErrorString())}};
}

// An IPP status as "ipp_status" and "ipp_status_message".
nlohmann::json ippStatusInfo(ipp_status_t status) {
    // Used where the failure is an IPP answer status rather than libcups's last error.
    return {{"ipp_status", static_cast<int>(status)}, {"ipp_status_message", ZRUTF8Text(ippErrorString(status))}};
}

// Throws code 1 unless the queue name is safe.
void requireSafeQueue(const std::string& queueName) {
    if (!ZRCUPSIsSafeQueueName(queueName))
        throw ZRCUPSError(ZRCUPSErrorCode::invalidQueue, "Invalid CUPS queue name.");
}

// Throws code 2 unless the job id is 1 to 2147483647.
void requireJobID(std::int64_t jobID) {
    // IPP job ids are 32-bit, and libcups reads 0 and negative ids as "the current job" or "all jobs".
    if (jobID < 1 || jobID > INT_MAX) throw ZRCUPSError(ZRCUPSErrorCode::invalidJobID, "Invalid CUPS job id.");
}

// Throws code 3 unless copies are 1 to 9.
void requireCopies(std::int64_t copies) {
    if (copies < 1 || copies > 9)
        throw ZRCUPSError(ZRCUPSErrorCode::invalidCopies, "Copies must be between 1 and 9.");
}

// Throws code 4 unless the format is one of the allowed five.
void requireSafeDocumentFormat(const std::string& documentFormat) {
    if (!ZRCUPSIsSafeDocumentFormat(documentFormat))
        throw ZRCUPSError(ZRCUPSErrorCode::unsafeOption, "Unsafe document format.");
}

// The queue name percent-encoded as one path segment ("/" included).
std::string encodedQueueName(const std::string& queueName) {
    // Unreserved characters and sub-delimiters, plus ':' and '@', stay as they are; every other
    // byte becomes %XX in uppercase hex, so "My Printer/2" gives "My%20Printer%2F2".
    static constexpr std::string_view keep = "-._~!$&'()*+,;=:@";
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : queueName) {
        // The cast to unsigned char keeps bytes above 127 from reaching isalnum as negative
        // values, and keeps the shifts below indexing hex within 0 to 15.
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || keep.find(c) != std::string_view::npos) {
            encoded.push_back(c);
        } else {
            encoded.push_back('%');
            encoded.push_back(hex[byte >> 4]);
            encoded.push_back(hex[byte & 0x0F]);
        }
    }
    return encoded;
}

// "/printers/" and the encoded queue name; never fails.
std::string printerResource(const std::string& queueName) { return "/printers/" + encodedQueueName(queueName); }
// "ipp://localhost" and the printer resource; never fails.
std::string printerURI(const std::string& queueName) { return "ipp://localhost" + printerResource(queueName); }

// The login name of the user the service runs as.
std::string loginName() {
    // The passwd entry of the effective user wins; cupsUser() is used only when there is no entry
    // or it has no name.
    if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_name != nullptr)
        return entry->pw_name;
    return cupsUser();
}

// Sends one request on a connection of its own, closes it, then checks the answer: none gives code 7, a
// status other than successful-ok code 6.
// A Get-Job-Attributes request for job id asking for the requested attributes. The scheduler shows a
// job's name only to its owner; jobs are submitted as cupsUser(), and without this name the cancel's
// ownership check would never see the name.
IPPMessage getJobAttributesRequest(const std::string& id, std::span<const char* const> requested) {
    // The job is addressed by a job-uri on localhost, so callers send this request to the "/"
    // resource.
    IPPMessage request(ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES));
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, ("ipp://localhost/jobs/" + id).c_str());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    // The span's size becomes the value count: jobAttributes passes one keyword and
    // documentAttributes three.
    ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", static_cast<int>(requested.size()), nullptr,
                  requested.data());
    return request;
}

// libcups takes ownership of the request, hence release(), and the answer it returns is owned by
// an IPPMessage. A null documentPath sends the request alone; otherwise the file at that path goes
// with it, as createOrUpdateManagedQueue does with a PPD.
IPPMessage performRequest(IPPMessage request, const char* resource, const char* documentPath = nullptr) {
    ZRCUPSConnection connection = ZRCUPSConnection::open();
    ipp_t* rawAnswer = documentPath == nullptr ? cupsDoRequest(connection.get(), request.release(), resource)
                                               : cupsDoFileRequest(connection.get(), request.release(), resource,
                                                                   documentPath);
    IPPMessage answer(rawAnswer);
    // Captured right after the request and before the close, so the error data refers to this
    // request.
    const nlohmann::json errorInfo = cupsErrorInfo();
    connection.close();
    if (!answer) throw ZRCUPSError(ZRCUPSErrorCode::cupsInvalidResponse, "CUPS returned an empty IPP response.", errorInfo);
    const ipp_status_t status = ippGetStatusCode(answer.get());
    // Stricter than availableDevices, cancelJob and requestJobs, which accept some other
    // successful statuses: here even successful-ok-ignored-or-substituted-attributes throws.
    if (status != IPP_STATUS_OK)
        throw ZRCUPSError(ZRCUPSErrorCode::cupsRequestFailed,
                          "CUPS request failed: " + ZRUTF8Text(ippErrorString(status)), ippStatusInfo(status));
    return answer;
}

// The answer's attribute map plus "ipp_status" and "ipp_status_message".
nlohmann::json attributeMapWithStatus(ipp_t* answer) {
    nlohmann::json map = ZRCUPSAttributeMap(answer);
    const ipp_status_t status = ippGetStatusCode(answer);
    // Added after the map is built, so these keys replace any attributes of the same name.
    map["ipp_status"] = static_cast<int>(status);
    map["ipp_status_message"] = ZRUTF8Text(ippErrorString(status));
    return map;
}

// The options in the order of their keys (case-insensitive, digit runs by value).
std::vector<std::pair<std::string, std::string>> sortedOptions(const ZRCUPSOptions& options) {
    // Copied into a vector so it can be sorted; the same options are then always sent to CUPS in
    // the same order.
    std::vector<std::pair<std::string, std::string>> sorted(options.begin(), options.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return ZROptionKeyPrecedes(a.first, b.first); });
    return sorted;
}

// The job-state text of an IPP job state; every state outside 4 to 9 reads "pending".
std::string_view jobStateString(int state) {
    switch (state) {
    case IPP_JSTATE_HELD: return "held";
    case IPP_JSTATE_PROCESSING: return "processing";
    case IPP_JSTATE_STOPPED: return "stopped";
    case IPP_JSTATE_CANCELED: return "canceled";
    case IPP_JSTATE_ABORTED: return "aborted";
    case IPP_JSTATE_COMPLETED: return "completed";
    default: return "pending";
    }
}

// The twelve-key job map of one libcups job record.
nlohmann::json jobMap(const cups_job_t& job) {
    // Each libcups string goes through ZRUTF8Text before it enters the JSON, and the time values
    // are widened to 64 bits.
    return {{"job-id", job.id},
            {"printer-name", ZRUTF8Text(job.dest)},
            {"job-name", ZRUTF8Text(job.title)},
            {"job-originating-user-name", ZRUTF8Text(job.user)},
            {"document-format", ZRUTF8Text(job.format)},
            {"job-state", static_cast<int>(job.state)},
            {"job-state-string", std::string(jobStateString(job.state))},
            {"job-k-octets", job.size},
            {"job-priority", job.priority},
            {"time-at-creation", static_cast<std::int64_t>(job.creation_time)},
            {"time-at-processing", static_cast<std::int64_t>(job.processing_time)},
            {"time-at-completed", static_cast<std::int64_t>(job.completed_time)}};
}

// Throws code 1 with the message unless the queue is a safe "Zephrin_" queue.
void requireManagedQueue(const std::string& queueName, const char* message) {
    // Both checks are needed: the prefix alone says nothing of the characters in the rest of the
    // name.
    if (!queueName.starts_with(managedQueuePrefix) || !ZRCUPSIsSafeQueueName(queueName))
        throw ZRCUPSError(ZRCUPSErrorCode::invalidQueue, message);
}

// Throws code 11 unless the caller allows queue changes.
void requireModification(bool allowModification) {
    if (!allowModification)
        throw ZRCUPSError(ZRCUPSErrorCode::queueModificationNotAllowed, "Queue modification is disabled for this call.");
}

// Throws code 12 unless the address is a safe socket:// address with a host on port 9100.
void requireManagedDeviceURI(const std::string& deviceURI) {
    // Length and character checks come first, before the text reaches the fixed-size buffers of
    // httpSeparateURI.
    if (!ZRIsSafeText(deviceURI, maximumDeviceURILength))
        throw ZRCUPSError(ZRCUPSErrorCode::invalidDeviceURI, "Invalid printer device URI.");
    char scheme[32], userpass[256], host[256], resource[1024];
    int port = 0;
    const http_uri_status_t status =
        httpSeparateURI(HTTP_URI_CODING_ALL, deviceURI.c_str(), scheme, sizeof scheme, userpass, sizeof userpass,
                        host, sizeof host, &port, resource, sizeof resource);
    if (status < HTTP_URI_STATUS_OK || ::strcasecmp(scheme, "socket") != 0 || host[0] == '\0')
        throw ZRCUPSError(ZRCUPSErrorCode::invalidDeviceURI,
                          "Managed Zephrin queue creation only allows socket:// device URIs.");
    // libcups fills in 9100, the socket scheme's own port, when the address names none.
    if (port != 9100)
        throw ZRCUPSError(ZRCUPSErrorCode::invalidDeviceURI, "Managed Zephrin socket queues must use printer port 9100.");
}

// Throws code 13 unless the path is an absolute, readable, regular .ppd file.
void requireManagedPPD(const std::string& ppdPath) {
    if (ppdPath.empty() || ppdPath.front() != '/')
        throw ZRCUPSError(ZRCUPSErrorCode::invalidPPD, "PPD path must be absolute.");
    // The extension counts only when the last dot comes after the last slash: "/a.ppd/file" is
    // refused and "/x/Model.PPD" is accepted.
    const std::size_t dot = ppdPath.rfind('.');
    const std::size_t slash = ppdPath.rfind('/');
    if (dot == std::string::npos || dot < slash || ::strcasecmp(ppdPath.c_str() + dot + 1, "ppd") != 0)
        throw ZRCUPSError(ZRCUPSErrorCode::invalidPPD, "Managed queue creation requires a .ppd file.");
    struct stat status {};
    // The system would read the path only up to a NUL, a file other than the one checked above.
    if (ppdPath.find('\0') != std::string::npos || ::stat(ppdPath.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        ::access(ppdPath.c_str(), R_OK) != 0)
        throw ZRCUPSError(ZRCUPSErrorCode::invalidPPD, "PPD file must exist and be readable.");
}

// Sends the file as the job's next document on the connection, the way cupsPrintFiles2 does; false when
// the file cannot be read or CUPS refuses the document (libcups's last error then says why).
bool sendDocument(http_t* http, const std::string& queueName, int jobID, const std::string& filePath,
                  const std::string& documentFormat, bool lastDocument) {
    // Opened with libcups's file API, which the read loop below uses.
    cups_file_t* file = cupsFileOpen(filePath.c_str(), "rb");
    if (file == nullptr) return false;
    const std::size_t slash = filePath.rfind('/');
    // The last path component names the document in CUPS; "/tmp/a.pdf" gives "a.pdf".
    const std::string documentName = slash == std::string::npos ? filePath : filePath.substr(slash + 1);
    bool sent = cupsStartDocument(http, queueName.c_str(), jobID, documentName.c_str(), documentFormat.c_str(),
                                  lastDocument ? 1 : 0) == HTTP_STATUS_CONTINUE;
    char buffer[8192];
    // Reads 8 KiB at a time until cupsFileRead returns no more data or a write is not answered
    // with continue.
    for (ssize_t count = 0; sent && (count = cupsFileRead(file, buffer, sizeof buffer)) > 0;)
        sent = cupsWriteRequestData(http, buffer, static_cast<std::size_t>(count)) == HTTP_STATUS_CONTINUE;
    // The file is closed on both the success and failure paths, before the document is finished.
    cupsFileClose(file);
    // cupsFinishDocument is called only when every write succeeded, and its IPP status then
    // decides the result.
    return sent && cupsFinishDocument(http, queueName.c_str()) == IPP_STATUS_OK;
}

} // namespace

std::string ZRCUPSPrinterURI(const std::string& queueName) { return printerURI(queueName); }

bool ZRCUPSIsNotFound(const ZRCUPSError& error) {
    const auto status = error.userInfo().find("cups_error");
    // Looks only at the cups_error key that cupsErrorInfo fills; errors built with ippStatusInfo
    // carry ipp_status instead and never match here.
    return status != error.userInfo().end() && status->is_number_integer() && status->get<int>() == IPP_STATUS_ERROR_NOT_FOUND;
}

ZRCUPSNamedJobStanding ZRCUPSStandingOfNamedJob(const nlohmann::json& attributes, std::size_t documentCount) {
    // Missing or non-integer values read as 0, so an absent job-k-octets counts as no stored data.
    const auto integer = [&attributes](const char* key) {
        const auto found = attributes.find(key);
        return found != attributes.end() && found->is_number_integer() ? found->get<std::int64_t>() : std::int64_t{0};
    };
    // Without a state nothing tells the job is short of documents: answering it again never prints twice.
    if (!attributes.contains("job-state")) return ZRCUPSNamedJobStanding::submitted;
    const std::int64_t state = integer("job-state");
    const bool countsDocuments = attributes.contains("number-of-documents");
    const std::int64_t documents = integer("number-of-documents");
    // Either a document count above zero or any stored kilobytes means CUPS holds some of the
    // job's data.
    const bool heldDocuments = documents > 0 || integer("job-k-octets") > 0;
    // Completed jobs always count as submitted.
    if (state == IPP_JSTATE_COMPLETED) return ZRCUPSNamedJobStanding::submitted;
    // Canceled and aborted jobs count as submitted when they hold data and are left alone; without
    // data they ended empty, and the caller may send again.
    if (state >= IPP_JSTATE_CANCELED)
        return heldDocuments ? ZRCUPSNamedJobStanding::submitted : ZRCUPSNamedJobStanding::endedEmpty;
    // A job still waiting is the submission's only with every document: one sent in part would print in part.
    const bool complete = countsDocuments ? documents >= static_cast<std::int64_t>(std::max<std::size_t>(1, documentCount))
                                          : heldDocuments;
    return complete ? ZRCUPSNamedJobStanding::submitted : ZRCUPSNamedJobStanding::awaitingDocuments;
}

// Default clients share the process-wide limiter and have no job-created hook.
ZRCUPSClient::ZRCUPSClient() : rateLimiter_(ZRCUPSRateLimiter::shared()) {}

ZRCUPSClient::ZRCUPSClient(ZRCUPSRateLimiter& rateLimiter, JobCreatedHook jobCreated)
    : rateLimiter_(rateLimiter), jobCreated_(std::move(jobCreated)) {}

nlohmann::json ZRCUPSClient::destinations() const {
    // Every method asks the limiter first with an action name, a key ("global" here, a queue name
    // or job id elsewhere) and two numbers, before any CUPS traffic.
    rateLimiter_.admit("destinations", "global", 120, 60);
    ZRCUPSConnection connection = ZRCUPSConnection::open();
    CUPSDestinationList dests;
    // cupsGetDests2 returns the count and allocates the array; the wrapper frees it on every exit
    // path, including the throw below.
    dests.count = cupsGetDests2(connection.get(), &dests.destinations);
    const nlohmann::json errorInfo = cupsErrorInfo();
    connection.close();
    if (dests.count < 0) throw ZRCUPSError(ZRCUPSErrorCode::cupsRequestFailed, "Unable to enumerate CUPS destinations.", errorInfo);
    nlohmann::json result = nlohmann::json::array();
    for (int index = 0; index < dests.count; ++index) {
        const cups_dest_t& dest = dests.destinations[index];
        nlohmann::json options = nlohmann::json::object();
        for (int option = 0; option < dest.num_options; ++option) {
            const cups_option_t& entry = dest.options[option];
            // Options missing a name or a value are skipped rather than written as null.
            if (entry.name == nullptr || entry.value == nullptr) continue;
            options[ZRUTF8Text(entry.name)] = ZRUTF8Text(entry.value);
        }
        result.push_back({{"name", ZRUTF8Text(dest.name)},
                          {"instance", ZRUTF8Text(dest.instance)},
                          {"is-default", dest.is_default != 0 ? 1 : 0},
                          {"options", std::move(options)}});
    }
    return result;
}

nlohmann::json ZRCUPSClient::printerQueues() const {
    rateLimiter_.admit("printer-queues", "global", 120, 60);
    IPPMessage request(ippNewRequest(IPP_OP_CUPS_GET_PRINTERS));
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    const IPPMessage answer = performRequest(std::move(request), "/");
    // CUPS-Get-Printers answers with one printer group per queue, so each queue becomes one map.
    return ZRCUPSGroupAttributeMaps(answer.get(), IPP_TAG_PRINTER);
}

nlohmann::json ZRCUPSClient::availableDevices(std::int64_t timeoutSeconds) const {
    // The timeout is checked before admit, so a refused value uses none of the discovery
    // allowance.
    if (timeoutSeconds < 1 || timeoutSeconds > 30)
        throw ZRCUPSError(ZRCUPSErrorCode::unsafeOption, "Device discovery timeout must be between 1 and 30 seconds.");
    rateLimiter_.admit("available-devices", "global", 6, 60);
    // The CUPS-Get-Devices request as libcups's deprecated cupsGetDevices sends it, read in one answer.
    IPPMessage request(ippNewRequest(IPP_OP_CUPS_GET_DEVICES));
    ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "timeout", static_cast<int>(timeoutSeconds));
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "include-schemes", nullptr,
                 "dnssd,usb,socket,ipp,ipps");
    ZRCUPSConnection connection = ZRCUPSConnection::open();
    IPPMessage answer(cupsDoRequest(connection.get(), request.release(), "/"));
    connection.close();
    // With no answer, libcups's last error stands in as the status; a missing answer whose status
    // lies in the success range yields an empty list rather than an error.
    const ipp_status_t status = answer ? ippGetStatusCode(answer.get()) : cupsLastError();
    // Successful statuses up to successful-ok-events-complete pass; anything higher, including
    // every error, throws cupsRequestFailed.
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE)
        throw ZRCUPSError(ZRCUPSErrorCode::cupsRequestFailed,
                          "CUPS device discovery failed: " + ZRUTF8Text(ippErrorString(status)), ippStatusInfo(status));
    nlohmann::json devices = nlohmann::json::array();
    if (!answer) return devices;
    // Each device gets all six keys, with an empty string for a missing or non-string value, so
    // every entry has the same shape.
    static constexpr std::string_view keys[] = {"device-class", "device-id", "device-info", "device-make-and-model",
                                                "device-uri", "device-location"};
    // CUPS-Get-Devices puts each device in a printer-tag group, hence IPP_TAG_PRINTER.
    for (const nlohmann::json& attributes : ZRCUPSGroupAttributeMaps(answer.get(), IPP_TAG_PRINTER)) {
        nlohmann::json device = nlohmann::json::object();
        for (const std::string_view key : keys) {
            const auto found = attributes.find(std::string(key));
            device[std::string(key)] =
                found != attributes.end() && found->is_string() ? found->get<std::string>() : std::string();
        }
        devices.push_back(std::move(device));
    }
    return devices;
}

nlohmann::json ZRCUPSClient::printerAttributes(const std::string& queueName, const std::vector<std::string>& requestedAttributes) const {
    requireSafeQueue(queueName);
    // An empty list would leave requested-attributes with no values, so it is refused before the
    // limiter is asked.
    if (requestedAttributes.empty()) throw ZRCUPSError(ZRCUPSErrorCode::unsafeOption, "No printer attribute requested.");
    rateLimiter_.admit("printer-attributes", queueName, 240, 60);
    IPPMessage request(ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES));
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerURI(queueName).c_str());
    std::vector<const char*> keywords;
    // The pointers stay valid while requestedAttributes is alive, which covers the ippAddStrings
    // call.
    for (const std::string& name : requestedAttributes) keywords.push_back(name.c_str());
    ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", static_cast<int>(keywords.size()), nullptr,
                  keywords.data());
    // Sent to the queue's own resource rather than to "/".
    const IPPMessage answer = performRequest(std::move(request), printerResource(queueName).c_str());
    return attributeMapWithStatus(answer.get());
}

nlohmann::json ZRCUPSClient::ppdOptions(const std::string& queueName) const {
    requireSafeQueue(queueName);
    rateLimiter_.admit("ppd-options", queueName, 60, 60);
    ZRCUPSConnection connection = ZRCUPSConnection::open();
    // The PPD is fetched into a temporary file over this connection; the error data is read before
    // the close, so it describes the fetch.
    std::optional<ZRTemporaryPPDFile> ppd = ZRTemporaryPPDFile::fetch(connection.get(), queueName);
    const nlohmann::json errorInfo = cupsErrorInfo();
    connection.close();
    if (!ppd) throw ZRCUPSError(ZRCUPSErrorCode::cupsRequestFailed, "Unable to retrieve printer PPD.", errorInfo);
    // Parsing works on the local copy, after the connection is closed.
    const std::optional<std::vector<ZRPPDOption>> options = ZRReadLocalizedPPDOptions(ppd->path());
    if (!options) throw ZRCUPSError(ZRCUPSErrorCode::invalidPPD, "Unable to parse printer PPD.");
    nlohmann::json result = nlohmann::json::array();
    for (const ZRPPDOption& option : *options) {
        nlohmann::json choices = nlohmann::json::array();
        for (const ZRPPDChoice& choice : option.choices)
            choices.push_back({{"choice", choice.choice}, {"text", choice.text}, {"marked", choice.marked ? 1 : 0}});
        result.push_back({{"keyword", option.keyword},
                          {"default", option.defaultChoice},
                          {"text", option.text},
                          {"choices", std::move(choices)}});
    }
    return result;
}

nlohmann::json ZRCUPSClient::validateJob(const std::string& queueName, const std::string& documentFormat,
                                         const ZRCUPSOptions& options, std::int64_t copies) const {
    requireSafeQueue(queueName);
    requireCopies(copies);
    requireSafeDocumentFormat(documentFormat);
    // All argument checks run before admit, so a refused call uses none of the validate-job
    // allowance.
    ZRCUPSValidateOptions(options);
    rateLimiter_.admit("validate-job", queueName, 30, 60);
    IPPMessage request(ippNewRequest(IPP_OP_VALIDATE_JOB));
    ipp_t* ipp = request.get();
    ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerURI(queueName).c_str());
    // Validation is made under the login name of the effective user, unlike the lookups, which use
    // cupsUser().
    ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, loginName().c_str());
    ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, "Zephrin Validate Job");
    ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, documentFormat.c_str());
    // copies is known to be 1 to 9 here, so the int cast keeps its value.
    ippAddInteger(ipp, IPP_TAG_JOB, IPP_TAG_INTEGER, "copies", static_cast<int>(copies));
    for (const auto& [key, value] : sortedOptions(options))
        ippAddString(ipp, IPP_TAG_JOB, IPP_TAG_KEYWORD, key.c_str(), nullptr, value.c_str());
    const IPPMessage answer = performRequest(std::move(request), printerResource(queueName).c_str());
    nlohmann::json result = attributeMapWithStatus(answer.get());
    // Reached only when CUPS answered successful-ok; any other status has already thrown.
    result["validated"] = true;
    return result;
}

nlohmann::json ZRCUPSClient::submitFiles(const std::string& queueName, const std::vector<std::string>& filePaths,
                                         const std::string& jobName, const std::string& documentFormat,
                                         const ZRCUPSOptions& options, std::int64_t copies,
                                         bool allowPhysicalPrint) const {
    // The permission flag is checked before anything else, so a disabled call makes no CUPS
    // traffic at all.
    if (!allowPhysicalPrint)
        throw ZRCUPSError(ZRCUPSErrorCode::physicalPrintNotAllowed, "Physical printing is disabled for this call.");
    requireSafeQueue(queueName);
    // The name must be safe text of at most 160 characters and contain "[ZR-" anywhere; "Invoice
    // [ZR-42]" passes, while "Invoice 42" throws unsafeJob.
    if (!ZRIsSafeText(jobName, maximumJobNameLength) || jobName.find(jobNameTag) == std::string::npos)
        throw ZRCUPSError(ZRCUPSErrorCode::unsafeJob, "Zephrin submissions require a tracked [ZR-...] job name.");
    requireSafeDocumentFormat(documentFormat);
    requireCopies(copies);
    ZRCUPSValidatePrintFiles(filePaths, documentFormat);
    ZRCUPSValidateOptions(options);

    // A job that already carries this tagged name and holds its documents is the answer: the same
    // submission must never print twice. One left without them by a process that died in between is
    // not: it would never print, so it is cancelled and the documents go to CUPS again.
    for (const nlohmann::json& job : jobsForSubmission(queueName)) {
        const auto name = job.find("job-name");
        const auto id = job.find("job-id");
        // Only an exact name match counts; jobs with other names, including other tagged ones, are
        // passed over.
        if (name == job.end() || !name->is_string() || *name != jobName) continue;
        if (id == job.end() || !id->is_number_integer()) continue;
        // Each matching job costs a documentAttributes request, charged to the job-attributes
        // limit for its id.
        switch (ZRCUPSStandingOfNamedJob(documentAttributes(id->get<std::int64_t>()), filePaths.size())) {
        case ZRCUPSNamedJobStanding::submitted: {
            const auto state = job.find("job-state-string");
            // The earlier job is returned with idempotent-reuse true, and no new job is made.
            return {{"job-id", *id},
                    {"printer-name", queueName},
                    {"job-name", jobName},
                    {"file-count", filePaths.size()},
                    {"idempotent-reuse", true},
                    {"job-state-string", state != job.end() && state->is_string() ? state->get<std::string>() : ""}};
        }
        // The half-made job is cancelled with its own full name as the required prefix, and the
        // loop goes on to any other jobs of that name.
        case ZRCUPSNamedJobStanding::awaitingDocuments: cancelJob(queueName, id->get<std::int64_t>(), jobName); break;
        // A job that ended without data is ignored, and a new job is created below.
        case ZRCUPSNamedJobStanding::endedEmpty: break;
        }
    }

    // This allowance is taken only when a new job is about to be made, never for a reused one.
    rateLimiter_.admit("submit-files", queueName, 3, 30);
    CUPSOptionList cupsOptions;
    for (const auto& [key, value] : sortedOptions(options)) cupsOptions.add(key, value);
    // copies and document-format are added after the sorted options, so they replace any option of
    // the same name, since cupsAddOption overwrites existing names.
    cupsOptions.add("copies", std::to_string(copies));
    cupsOptions.add("document-format", documentFormat);

    // The job first, then its documents: between the two CUPS holds a job of this name without documents.
    ZRCUPSConnection connection = ZRCUPSConnection::open();
    // Create-Job makes a job with no documents yet; a result below 1 means CUPS refused it.
    const int jobID = cupsCreateJob(connection.get(), queueName.c_str(), jobName.c_str(), cupsOptions.count, cupsOptions.options);
    if (jobID < 1) throw ZRCUPSError(ZRCUPSErrorCode::cupsRequestFailed, "CUPS rejected the print submission.", cupsErrorInfo());
    // The hook sees the id before any document is sent, so the caller learns it even if a later
    // step fails.
    if (jobCreated_) jobCreated_(jobID);
    for (std::size_t index = 0; index < filePaths.size(); ++index) {
        // Only the last file is sent with lastDocument set, which closes the job; for three files
        // that is index 2.
        if (sendDocument(connection.get(), queueName, jobID, filePaths[index], documentFormat, index + 1 == filePaths.size()))
            continue;
        // Read before cupsCancelJob2, which sends a request of its own and would replace libcups's
        // last error.
        const nlohmann::json errorInfo = cupsErrorInfo();
        // The job is cancelled so that no partial job is left waiting for documents.
        cupsCancelJob2(connection.get(), queueName.c_str(), jobID, 0);
        throw ZRCUPSError(ZRCUPSErrorCode::cupsRequestFailed, "CUPS rejected the print submission.", errorInfo);
    }
    connection.close();
    // A fresh job's result carries no job-state-string, unlike a reused one.
    return {{"job-id", jobID},
            {"printer-name", queueName},
            {"job-name", jobName},
            {"file-count", filePaths.size()},
            {"idempotent-reuse", false}};
}

nlohmann::json ZRCUPSClient::jobAttributes(std::int64_t jobID) const {
    // The id is checked before it becomes text for the job URI and the rate-limit key.
    requireJobID(jobID);
    const std::string id = std::to_string(jobID);
    rateLimiter_.admit("job-attributes", id, 240, 60);
    // "all" asks CUPS for every job attribute.
    static const char* const requested[] = {"all"};
    const IPPMessage answer = performRequest(getJobAttributesRequest(id, requested), "/");
    return attributeMapWithStatus(answer.get());
}

nlohmann::json ZRCUPSClient::documentAttributes(std::int64_t jobID) const {
    requireJobID(jobID);
    const std::string id = std::to_string(jobID);
    rateLimiter_.admit("job-attributes", id, 240, 60);
    // Only the three attributes that ZRCUPSStandingOfNamedJob reads are requested.
    static const char* const requested[] = {"job-state", "number-of-documents", "job-k-octets"};
    const IPPMessage answer = performRequest(getJobAttributesRequest(id, requested), "/");
    // A plain map without status keys, passed as it is to ZRCUPSStandingOfNamedJob.
    return ZRCUPSAttributeMap(answer.get());
}

nlohmann::json ZRCUPSClient::jobs(const std::string& queueName, const std::string& whichJobs) const {
    requireSafeQueue(queueName);
    int which = 0;
    // "active" and "not-completed" both map to CUPS_WHICHJOBS_ACTIVE; any other value throws
    // before admit.
    if (whichJobs == "completed") which = CUPS_WHICHJOBS_COMPLETED;
    else if (whichJobs == "all") which = CUPS_WHICHJOBS_ALL;
    else if (whichJobs == "not-completed" || whichJobs == "active") which = CUPS_WHICHJOBS_ACTIVE;
    else throw ZRCUPSError(ZRCUPSErrorCode::unsafeOption, "Unsupported which-jobs value.");
    rateLimiter_.admit("jobs", queueName, 240, 60);
    ZRCUPSConnection connection = ZRCUPSConnection::open();
    CUPSJobList cupsJobs;
    // A myjobs argument of 0 lists the jobs of every user, not only the caller's.
    cupsJobs.count = cupsGetJobs2(connection.get(), &cupsJobs.jobs, queueName.c_str(), 0, which);
    const nlohmann::json errorInfo = cupsErrorInfo();
    connection.close();
    if (cupsJobs.count < 0) throw ZRCUPSError(ZRCUPSErrorCode::cupsRequestFailed, "Unable to query CUPS jobs.", errorInfo);
    nlohmann::json result = nlohmann::json::array();
    // Each record becomes the twelve-key map built by jobMap.
    for (int index = 0; index < cupsJobs.count; ++index) result.push_back(jobMap(cupsJobs.jobs[index]));
    return result;
}

std::vector<nlohmann::json> ZRCUPSClient::requestJobs(const std::string& queueName, const char* whichJobs,
                                                      const std::vector<const char*>& requested) const {
    // The queue is checked here as well because jobsForSubmission calls this directly.
    requireSafeQueue(queueName);
    rateLimiter_.admit("jobs", queueName, 240, 60);
    // The Get-Jobs request of libcups's job listing for jobs of all users, asking for fewer attributes.
    IPPMessage request(ippNewRequest(IPP_OP_GET_JOBS));
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerURI(queueName).c_str());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, whichJobs);
    ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", static_cast<int>(requested.size()),
                  nullptr, requested.data());
    ZRCUPSConnection connection = ZRCUPSConnection::open();
    const IPPMessage answer(cupsDoRequest(connection.get(), request.release(), "/"));
    const nlohmann::json errorInfo = cupsErrorInfo();
    connection.close();
    // Statuses up to successful-ok-conflicting-attributes pass; a missing answer or anything
    // higher throws with libcups's last error.
    if (!answer || ippGetStatusCode(answer.get()) > IPP_STATUS_OK_CONFLICTING)
        throw ZRCUPSError(ZRCUPSErrorCode::cupsRequestFailed, "Unable to query CUPS jobs.", errorInfo);
    std::vector<nlohmann::json> jobs;
    // Job groups without an integer job-id are dropped, so the at() on job-id in jobsForSubmission
    // always finds it.
    for (nlohmann::json& attributes : ZRCUPSGroupAttributeMaps(answer.get(), IPP_TAG_JOB)) {
        const auto id = attributes.find("job-id");
        if (id != attributes.end() && id->is_number_integer()) jobs.push_back(std::move(attributes));
    }
    return jobs;
}

nlohmann::json ZRCUPSClient::jobsForSubmission(const std::string& queueName) const {
    nlohmann::json result = nlohmann::json::array();
    // Asks for jobs in every state, finished ones included, so earlier submissions of the same
    // name are found whatever became of them.
    for (const nlohmann::json& attributes : requestJobs(queueName, "all", {"job-id", "job-name", "job-state"})) {
        const auto name = attributes.find("job-name");
        const auto state = attributes.find("job-state");
        result.push_back({{"job-id", attributes.at("job-id")},
                          {"job-name", name != attributes.end() && name->is_string() ? name->get<std::string>() : std::string()},
                          {"job-state-string", std::string(jobStateString(state != attributes.end() && state->is_number_integer()
                                                                              ? state->get<int>()
                                                                              : IPP_JSTATE_PENDING))}});
    }
    return result;
}

nlohmann::json ZRCUPSClient::jobStandings(const std::string& queueName, const std::string& whichJobs) const {
    std::string which = whichJobs;
    // "active" is sent as "not-completed"; any value other than the three IPP keywords throws
    // before a request is made.
    if (whichJobs == "active") which = "not-completed";
    else if (whichJobs != "completed" && whichJobs != "all" && whichJobs != "not-completed")
        throw ZRCUPSError(ZRCUPSErrorCode::unsafeOption, "Unsupported which-jobs value.");
    return requestJobs(queueName, which.c_str(),
                       {"job-id", "job-name", "job-state", "job-state-reasons", "job-printer-state-message", "job-state-message"});
}

void ZRCUPSClient::cancelJob(const std::string& queueName, std::int64_t jobID,
                             const std::optional<std::string>& expectedJobNamePrefix) const {
    requireSafeQueue(queueName);
    requireJobID(jobID);
    const std::string prefix = expectedJobNamePrefix.value_or("");
    if (!ZRIsSafeText(prefix, maximumJobNameLength))
        throw ZRCUPSError(ZRCUPSErrorCode::unsafeJob, "Cancel requires a safe Zephrin job name prefix.");
    // jobAttributes runs its own checks and rate limit, so a cancel also uses one job-attributes
    // admission.
    const nlohmann::json attributes = jobAttributes(jobID);
    const auto name = attributes.find("job-name");
    const std::string jobName = name != attributes.end() && name->is_string() ? name->get<std::string>() : "";
    // Ownership is the job-name prefix alone: the job's own queue is not compared with the argument.
    if (!jobName.starts_with(prefix))
        throw ZRCUPSError(ZRCUPSErrorCode::unsafeJob, "Refusing to cancel a job that is not owned by Zephrin.",
                          {{"job_name", jobName}});
    // The cancel allowance is taken only after the ownership check has passed.
    rateLimiter_.admit("cancel-job", queueName, 10, 60);
    ZRCUPSConnection connection = ZRCUPSConnection::open();
    // A purge argument of 0 cancels the job without removing it from the job history.
    const ipp_status_t status = cupsCancelJob2(connection.get(), queueName.c_str(), static_cast<int>(jobID), 0);
    connection.close();
    // As in availableDevices, statuses up to successful-ok-events-complete count as success.
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE)
        throw ZRCUPSError(ZRCUPSErrorCode::cupsRequestFailed, "CUPS cancel failed: " + ZRUTF8Text(ippErrorString(status)),
                          ippStatusInfo(status));
}

void ZRCUPSClient::createOrUpdateManagedQueue(const std::string& queueName, const std::string& deviceURI,
                                              const std::string& ppdPath, const std::string& displayName,
                                              bool allowModification) const {
    // The allow flag is checked first, then the queue, device, PPD and display name in that order;
    // the first failure throws.
    requireModification(allowModification);
    requireManagedQueue(queueName, "Zephrin can only manage Zephrin_* queues.");
    requireManagedDeviceURI(deviceURI);
    requireManagedPPD(ppdPath);
    if (!ZRIsSafeText(displayName, maximumJobNameLength))
        throw ZRCUPSError(ZRCUPSErrorCode::unsafeJob, "Unsafe managed queue display name.");
    // The write allowance is per queue name and is taken only after every check has passed.
    rateLimiter_.admit("managed-queue-write", queueName, 2, 300);
    IPPMessage request(ippNewRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER));
    ipp_t* ipp = request.get();
    ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerURI(queueName).c_str());
    // The display name goes into printer-info, and the queue is added with sharing turned off.
    ippAddString(ipp, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-info", nullptr, displayName.c_str());
    ippAddString(ipp, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr, deviceURI.c_str());
    ippAddBoolean(ipp, IPP_TAG_PRINTER, "printer-is-shared", 0);
    // The PPD file is sent with the request to /admin/; only successful-ok passes, and the answer
    // is discarded.
    performRequest(std::move(request), "/admin/", ppdPath.c_str());
}

void ZRCUPSClient::deleteManagedQueue(const std::string& queueName, bool allowModification) const {
    requireModification(allowModification);
    requireManagedQueue(queueName, "Zephrin can only delete Zephrin_* queues.");
    // Deletion has its own limiter action, counted apart from queue writes.
    rateLimiter_.admit("managed-queue-delete", queueName, 2, 300);
    IPPMessage request(ippNewRequest(IPP_OP_CUPS_DELETE_PRINTER));
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerURI(queueName).c_str());
    // Failures throw from performRequest; nothing is returned on success.
    performRequest(std::move(request), "/admin/");
}

} // namespace zephrin
