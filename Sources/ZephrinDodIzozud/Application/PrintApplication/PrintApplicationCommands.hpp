// The commands and queries that cross the print application's facade, besides the ticket intent and
// the request envelope they carry: the phone's validation claim, an image-bundle submission, a ticket
// validation, a job status query, a job cancellation and a capability query. Plain values built by
// the API side (router, submission input) without rules of their own; safe to copy across threads.
#pragma once

#include "ZephrinBridgeCore/PrintQualityControl/PrintQualityIntent.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationRequestEnvelope.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationTicketIntent.hpp"

#include <optional>
#include <string>

namespace zephrin {

// What the phone reports of the ticket validation it obtained before submitting. An absent field and
// an empty one differ: an empty header is an empty text.
struct PrintSubmissionValidationClaim {
    std::optional<std::string> submissionID;
    std::optional<std::string> validationSubmissionID;
    std::optional<std::string> validationID;
    std::optional<std::string> requestedTicketHash;
    std::optional<std::string> resolvedTicketHash;

    friend bool operator==(const PrintSubmissionValidationClaim&, const PrintSubmissionValidationClaim&) = default;
};

struct PrintImageBundleSubmissionCommand {
    PrintApplicationRequestEnvelope envelope;   // its body is the multipart image bundle
    PrintApplicationTicketIntent intent;
    bool isDryRun = false;                      // validate only, do not hand to CUPS
    std::string jobName;                        // before the job-name tag is appended
    PrintSubmissionValidationClaim validationClaim;
};

struct PrintTicketValidationCommand {
    PrintApplicationTicketIntent intent;
};

struct PrintJobStatusQuery {
    std::string queueName;
    std::string jobID;   // the service's job identifier, or a CUPS job identifier

    friend bool operator==(const PrintJobStatusQuery&, const PrintJobStatusQuery&) = default;
};

struct PrintJobCancellationCommand {
    std::string queueName;
    std::string jobID;

    friend bool operator==(const PrintJobCancellationCommand&, const PrintJobCancellationCommand&) = default;
};

struct PrintQualityCapabilityQuery {
    std::string queueName;
    bool forceRefresh = false;     // bypass the capability snapshot cache
    bool includeOptions = false;   // list the queue's driver options in the document
    std::optional<PrintQualityIntent> intent;   // when present, the document shows its resolution

    friend bool operator==(const PrintQualityCapabilityQuery&, const PrintQualityCapabilityQuery&) = default;
};

} // namespace zephrin
