/*
 * Builds the bridge's job identifiers and the tag it appends to CUPS job names. helperJobID hashes
 * a queue and submission pair; jobTag takes those 16 digits back out of such an identifier or
 * hashes any other one, taggedJobName appends the tag, and carriesJobTag later spots its opening.
 */
#include "ZephrinBridgeCore/PrintJob/BridgeJobIdentity.hpp"

#include "ZephrinBridgeShared/Support/ASCIIText.hpp"
#include "ZephrinBridgeShared/Support/Fnv1a.hpp"

#include <algorithm>

namespace zephrin::BridgeJobIdentity {

namespace {

// True for 16 lower-case hexadecimal digits.
bool isTag(std::string_view text) {
    return text.size() == 16 && std::all_of(text.begin(), text.end(), [](char c) { return hexDigitValue(c) >= 0 && asciiLowercased(c) == c; });
}

} // namespace

std::string helperJobID(std::string_view queueName, std::string_view submissionID) {
    Fnv1a64 hash;
    hash.update(queueName);
    // The "|" keeps queue "ab" with submission "c" apart from queue "a" with "bc", unless a part
    // itself contains "|".
    hash.update("|");
    hash.update(submissionID);
    return std::string(helperJobIDPrefix) + hash.hex();
}

std::string jobTag(std::string_view helperJobID) {
    if (helperJobID.starts_with(helperJobIDPrefix) && isTag(helperJobID.substr(helperJobIDPrefix.size())))
        return std::string(helperJobID.substr(helperJobIDPrefix.size()));
    return fnv1a64Hex(helperJobID);
}

std::string taggedJobName(std::string_view jobName, std::string_view helperJobID) {
    return std::string(jobName) + " " + std::string(jobTagOpening) + jobTag(helperJobID) + "]";
}

bool carriesJobTag(std::string_view jobName) { return jobName.find(jobTagOpening) != std::string_view::npos; }

} // namespace zephrin::BridgeJobIdentity
