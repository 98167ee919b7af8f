/*
 * Checks everything a CUPS submission carries before it reaches libcups: queue names and token
 * values against a fixed alphabet, option keys and values against one table of per-key rules, and
 * print files against a small table of document formats. The option table supplies both the key
 * allowlist and each value's rule, so one entry there both admits a key and says what it may hold.
 * Each option entry is checked in a fixed order and the first fault throws; the boolean helpers
 * give the same verdicts without throwing. A print file's metadata is checked before it is opened
 * for its first bytes, and rate limiting is passed to the shared limiter.
 */
#include "ZephrinCUPSKit/ZRCUPSSafetyGate.hpp"

#include "ZephrinCUPSKit/ZRCUPSError.hpp"
#include "ZephrinCUPSKit/ZRCUPSRateLimiter.hpp"
#include "ZephrinCUPSKit/ZRCUPSText.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <fcntl.h>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace zephrin {
namespace {

// Counted in bytes by isMadeOf but in UTF-16 units by ZRIsSafeText, so one limit means two
// measures.
constexpr std::size_t maximumNameLength = 128;
constexpr std::size_t maximumFileCount = 100;
// The sum of all file sizes in one submission, not the size of each file.
constexpr std::uintmax_t maximumTotalBytes = 536'870'912;

// A letter, digit, "_", "." or "-".
bool isQueueNameCharacter(char c) {
    // The cast keeps bytes above 127 from reaching isalnum as negative values, which is undefined
    // behaviour.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.' || c == '-';
}

// True when the text has 1 to 128 characters, each allowed.
bool isMadeOf(std::string_view text, bool (*allowed)(char)) {
    // An empty text fails here, so callers need no separate empty check.
    return !text.empty() && text.size() <= maximumNameLength && std::all_of(text.begin(), text.end(), allowed);
}

// oneOfIgnoringCase: a value CUPS matches without regard to case, such as a PPD choice.
enum class ValueRule { oneOf, oneOfIgnoringCase, token, resolution };

// values is read only by the oneOf and oneOfIgnoringCase rules; token and resolution entries leave
// it empty.
struct OptionRule {
    ValueRule rule;
    std::vector<std::string_view> values;
};

// The rule of each allowed option key, made once.
const std::map<std::string, OptionRule, std::less<>>& optionRules() {
    // std::less<> lets find take a string_view without building a std::string (see
    // semanticValueIsAccepted), and the static is built once on first call.
    static const std::map<std::string, OptionRule, std::less<>> rules = {
        {"ColorModel",
         {ValueRule::oneOf, {"RGB", "RGB16", "Gray", "Gray16", "KGray", "CMYK", "Color", "Grayscale", "Monochrome"}}},
        {"EPIJ_ATon", {ValueRule::oneOf, {"4", "7", "8", "11", "12", "13", "15"}}},
        {"EPIJ_Bdls", {ValueRule::oneOf, {"0", "1"}}},
        {"EPIJ_CMat", {ValueRule::oneOf, {"0", "1", "3"}}},
        {"EPIJ_CCor", {ValueRule::oneOf, {"3", "4", "6", "12"}}},
        {"EPIJ_exmg", {ValueRule::oneOf, {"0", "1", "2"}}},
        {"EPIJ_Ink_", {ValueRule::oneOf, {"0", "1"}}},
        {"EPIJ_Medi", {ValueRule::token, {}}},
        {"EPIJ_Mode", {ValueRule::oneOf, {"0", "3"}}},
        {"EPIJ_OSColMat", {ValueRule::oneOf, {"1", "2"}}},
        {"EPIJ_Qual", {ValueRule::token, {}}},
        {"MediaType", {ValueRule::token, {}}},
        {"PageSize", {ValueRule::token, {}}},
        {"Resolution", {ValueRule::resolution, {}}},
        {"media", {ValueRule::token, {}}},
        {"media-type", {ValueRule::token, {}}},
        {"orientation-requested",
         {ValueRule::oneOf,
          {"3", "4", "5", "6", "portrait", "landscape", "reverse-landscape", "reverse-portrait"}}},
        {"print-color-mode", {ValueRule::oneOf, {"color", "monochrome"}}},
        {"print-quality", {ValueRule::oneOf, {"3", "4", "5", "draft", "normal", "high"}}},
        {"print-scaling", {ValueRule::oneOfIgnoringCase, {"auto", "auto-fit", "fill", "fit", "none"}}},
        {"printer-resolution", {ValueRule::resolution, {}}},
        {"sides", {ValueRule::oneOf, {"one-sided"}}},
    };
    return rules;
}

// True when the value equals one of the texts without regard to ASCII case.
bool valueIsOneOfIgnoringCase(std::string_view value, const std::vector<std::string_view>& allowed) {
    // ranges::equal yields false when the lengths differ, so "auto" never matches "auto-fit";
    // "Auto-Fit" matches "auto-fit".
    const auto equalIgnoringCase = [value](std::string_view text) {
        return std::ranges::equal(value, text, [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
    };
    return std::ranges::any_of(allowed, equalIgnoringCase);
}

// True when the whole value is a resolution such as 600dpi or 300x600dpcm.
bool matchesResolution(std::string_view value) {
    // Case-sensitive: "600dpi" and "300x600dpcm" pass, but "6dpi" (too few digits) and "600DPI"
    // fail.
    static const std::regex pattern("^[0-9]{2,5}(x[0-9]{2,5})?(dpi|dpcm)$");
    return std::regex_match(value.begin(), value.end(), pattern);
}

// True when the key has a rule and the value keeps it.
bool semanticValueIsAccepted(std::string_view key, std::string_view value) {
    const auto& rules = optionRules();
    const auto found = rules.find(key);
    // A key without a rule is refused here, which is how ZRCUPSAllowsOption rejects unknown keys.
    if (found == rules.end()) return false;
    switch (found->second.rule) {
    case ValueRule::oneOf: return ZRCUPSValueIsOneOf(value, found->second.values);
    case ValueRule::oneOfIgnoringCase: return valueIsOneOfIgnoringCase(value, found->second.values);
    case ValueRule::token: return ZRCUPSIsSafeTokenValue(value);
    case ValueRule::resolution: return matchesResolution(value);
    }
    // Reached only for a ValueRule outside the four named cases.
    return false;
}

// An option error (code 4) that names the key.
ZRCUPSError optionError(const std::string& description, const std::string& key) {
    return ZRCUPSSafetyError(ZRCUPSErrorCode::unsafeOption, description, {{"option_key", key}});
}

// Checks one option entry; throws code 4 at its first fault.
void validateOption(const std::string& key, const nlohmann::json& value) {
    // Checks run in this order, so a non-string value is reported before an unknown key.
    if (!value.is_string()) throw optionError("CUPS option must be a string key/value pair.", key);
    if (ZRCUPSAllowedOptionKeys().count(key) == 0)
        throw optionError("CUPS option " + key + " is not allowed by Zephrin.", key);
    const std::string& text = value.get_ref<const std::string&>();
    // This limit is in UTF-16 units; a token value that passes must still fit 128 bytes in its
    // rule check.
    if (!ZRIsSafeText(text, maximumNameLength)) throw optionError("CUPS option " + key + " has an unsafe value.", key);
    ZRCUPSValidateOptionSemanticValue(key, text);
}

struct FileFormat {
    std::string_view documentFormat;
    std::vector<std::string_view> extensions;
    std::string_view signature;
    std::size_t minimumHeaderBytes;
};

// The print-file rule of a document format; none for a format outside the five.
const FileFormat* fileFormat(std::string_view documentFormat) {
    // pwg-raster and urf have an empty signature, so for them the header test only requires at
    // least 4 readable bytes.
    static const std::array<FileFormat, 5> formats = {{
        {"image/jpeg", {"jpg", "jpeg"}, std::string_view("\xFF\xD8\xFF", 3), 3},
        {"image/png", {"png"}, std::string_view("\x89PNG\r\n\x1A\n", 8), 8},
        {"application/pdf", {"pdf"}, "%PDF-", 5},
        {"image/pwg-raster", {"pwg"}, "", 4},
        {"image/urf", {"urf"}, "", 4},
    }};
    for (const FileFormat& format : formats)
        if (format.documentFormat == documentFormat) return &format;
    return nullptr;
}

// The extension of the path's last component in lower case; empty when it has none.
std::string lowercaseExtension(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = path.substr(slash == std::string_view::npos ? 0 : slash + 1);
    // "/x/photo" gives empty, "/x/.png" gives "png", and "/x/file." gives an empty extension that
    // no format lists.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    std::string extension(name.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// True when the file opens and its first bytes satisfy the format's rule.
bool headerMatches(const std::string& path, const FileFormat& format) {
    // O_NOFOLLOW makes a link swapped in after the lstat check fail to open instead of being read
    // through.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    std::array<char, 16> header{};
    std::size_t count = 0;
    while (count < header.size()) {
        const ssize_t got = ::read(fd, header.data() + count, header.size() - count);
        // A read cut short by a signal is retried; end of file or any other error ends the loop
        // with what was read.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        count += static_cast<std::size_t>(got);
    }
    ::close(fd);
    // For a 7-byte file declared image/png, count is 7 and fails the 8-byte minimum before any
    // compare.
    if (count < format.minimumHeaderBytes) return false;
    return std::string_view(header.data(), count).substr(0, format.signature.size()) == format.signature;
}

} // namespace

// Bytes above 127 fail isalnum in the default C locale, so UTF-8 names are refused.
bool ZRCUPSIsSafeQueueName(std::string_view queueName) { return isMadeOf(queueName, isQueueNameCharacter); }

bool ZRCUPSIsSafeTokenValue(std::string_view value) {
    return isMadeOf(value, [](char c) { return isQueueNameCharacter(c) || c == ':'; });
}

bool ZRCUPSIsSafeDocumentFormat(std::string_view documentFormat) {
    // The lookup is exact, so "IMAGE/PNG" is refused even though it is safe text.
    return ZRIsSafeText(documentFormat, maximumNameLength) && fileFormat(documentFormat) != nullptr;
}

bool ZRCUPSValueIsOneOf(std::string_view value, const std::vector<std::string_view>& allowed) {
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

const std::set<std::string, std::less<>>& ZRCUPSAllowedOptionKeys() {
    // Built from optionRules so the allowlist and the rule table cannot drift apart.
    static const std::set<std::string, std::less<>> keys = [] {
        std::set<std::string, std::less<>> made;
        for (const auto& [key, rule] : optionRules()) made.insert(key);
        return made;
    }();
    return keys;
}

void ZRCUPSValidateOptions(const nlohmann::json& options) {
    // A null JSON value means no options and passes.
    if (options.is_null()) return;
    // A JSON array or scalar is refused with an empty option_key, since no key is known.
    if (!options.is_object()) throw optionError("CUPS option must be a string key/value pair.", "");
    for (const auto& [key, value] : options.items()) validateOption(key, value);
}

bool ZRCUPSAllowsOption(std::string_view key, std::string_view value) {
    // Uses the same checks as validateOption minus the JSON type test, and returns false where
    // that would throw.
    return ZRIsSafeText(value, maximumNameLength) && semanticValueIsAccepted(key, value);
}

void ZRCUPSValidateOptions(const ZRCUPSOptions& options) {
    // Each value is wrapped as a JSON string so both overloads share validateOption; its string
    // check always passes here.
    for (const auto& [key, value] : options) validateOption(key, nlohmann::json(value));
}

void ZRCUPSValidateOptionSemanticValue(std::string_view key, std::string_view value) {
    if (semanticValueIsAccepted(key, value)) return;
    const std::string keyText(key);
    // The value goes through ZRUTF8Text so the JSON detail holds valid UTF-8 even for raw bytes.
    throw ZRCUPSSafetyError(ZRCUPSErrorCode::unsafeOption,
                            "CUPS option " + keyText + " has a value outside the Zephrin safety allowlist.",
                            {{"option_key", keyText}, {"option_value", ZRUTF8Text(value)}});
}

void ZRCUPSValidatePrintFiles(const std::vector<std::string>& filePaths, std::string_view documentFormat) {
    // Thrown before any path is touched, so an empty or oversized list costs no file-system calls.
    if (filePaths.empty() || filePaths.size() > maximumFileCount)
        throw ZRCUPSFileError("Zephrin requires between 1 and 100 files per CUPS submission.",
                              {{"file_count", filePaths.size()}});
    const FileFormat* format = fileFormat(documentFormat);
    // Built once and reused by both the extension and header errors of every file.
    const nlohmann::json formatInfo = {{"document_format", ZRUTF8Text(documentFormat)}};
    std::uintmax_t total = 0;
    for (const std::string& path : filePaths) {
        // Relative paths are refused before lstat, so the process's working directory never
        // decides which file is printed.
        if (path.empty() || path.front() != '/') throw ZRCUPSFileError("Print file path must be absolute.");
        struct stat status {};
        // A path holding a NUL names no file: the system would stop reading it there.
        const bool exists = path.find('\0') == std::string::npos && ::lstat(path.c_str(), &status) == 0;
        // lstat does not follow links, so a link is caught here with its own message before the
        // regular-file test.
        if (exists && S_ISLNK(status.st_mode)) throw ZRCUPSFileError("Print file must not be a symbolic link.");
        if (!exists || !S_ISREG(status.st_mode))
            throw ZRCUPSFileError("Print file must exist and be a regular file.");
        // st_size is signed; a zero-byte file is refused here rather than failing the header test.
        if (status.st_size <= 0) throw ZRCUPSFileError("Print file must not be empty.");
        const std::string extension = lowercaseExtension(path);
        // An unknown format is reported as an extension mismatch, and the throw ensures format is
        // non-null for the header test below.
        if (format == nullptr || !ZRCUPSValueIsOneOf(extension, format->extensions))
            throw ZRCUPSFileError("Print file extension does not match the declared document format.", formatInfo);
        if (!headerMatches(path, *format))
            throw ZRCUPSFileError("Print file header does not match the declared document format.", formatInfo);
        // The total is checked after each file: two 300 MiB files pass the first check and fail at
        // the second, after both headers were read.
        total += static_cast<std::uintmax_t>(status.st_size);
        if (total > maximumTotalBytes) throw ZRCUPSFileError("Print submission exceeds Zephrin file safety limit.");
    }
}

void ZRCUPSRateLimitOperation(std::string_view operation, std::string_view scope, std::int64_t maxCount,
                              double windowSeconds) {
    // All limiting state lives in the shared limiter; this function only forwards its arguments.
    ZRCUPSRateLimiter::shared().admit(operation, scope, maxCount, windowSeconds);
}

} // namespace zephrin
