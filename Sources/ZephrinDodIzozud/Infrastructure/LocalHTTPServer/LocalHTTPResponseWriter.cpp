/*
 * Builds the wire form of a response. makeParts puts the three fixed headers first and appends the
 * response's own headers sorted by naturalNameLess. It takes the HTTP version from the request's
 * context and the reason phrase from reasonPhrase. It also moves the memory and file bodies into
 * the parts. serializedHead then renders the status line and header lines of those parts.
 */
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/LocalHTTPResponseWriter.hpp"

#include <algorithm>

namespace zephrin::LocalHTTPResponseWriter {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// ASCII-only folding, so the order does not depend on the locale.
char foldedCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares the digit runs starting at a[i] and b[j], advancing both past them; <0, 0 or >0.
int compareDigitRuns(std::string_view a, std::size_t& i, std::string_view b, std::size_t& j) {
    while (i < a.size() && a[i] == '0') ++i;
    while (j < b.size() && b[j] == '0') ++j;
    // Leading zeros are skipped first, so "007" and "7" compare equal.
    const std::size_t startA = i, startB = j;
    while (i < a.size() && isDigit(a[i])) ++i;
    while (j < b.size() && isDigit(b[j])) ++j;
    const std::string_view runA = a.substr(startA, i - startA), runB = b.substr(startB, j - startB);
    // With leading zeros gone, a longer run is the larger number: "10" against "9" gives 1. Runs
    // of the same length compare character by character.
    if (runA.size() != runB.size()) return runA.size() < runB.size() ? -1 : 1;
    return runA.compare(runB);
}

} // namespace

std::string_view reasonPhrase(int statusCode) {
    switch (statusCode) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Content";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Error";
    }
}

// For example "X-Part2" sorts before "X-Part10". "a01" and "a1" are equal both ways, so
// stable_sort keeps their original order.
bool naturalNameLess(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            const int order = compareDigitRuns(a, i, b, j);
            if (order != 0) return order < 0;
            continue;
        }
        const char x = foldedCase(a[i]), y = foldedCase(b[j]);
        if (x != y) return x < y;
        ++i;
        ++j;
    }
    // When one name is a prefix of the other, the one with less left over sorts first: "ab" comes
    // before "abc".
    return a.size() - i < b.size() - j;
}

LocalHTTPResponseParts makeParts(HTTPResponse response, const std::optional<LocalHTTPResponseContext>& context) {
    LocalHTTPResponseParts parts;
    parts.head.headers.reserve(3 + response.headers.size());
    parts.head.headers.emplace_back("Content-Type", std::move(response.contentType));
    // bodySize() is read here, before the body is moved out further down. Reordering these steps
    // would change the length sent.
    parts.head.headers.emplace_back("Content-Length", std::to_string(response.bodySize()));
    parts.head.headers.emplace_back("Connection", "close");
    std::vector<std::pair<std::string, std::string>> extra(response.headers.begin(), response.headers.end());
    // stable_sort keeps names that compare equal in the order the response held them.
    std::stable_sort(extra.begin(), extra.end(), [](const auto& a, const auto& b) { return naturalNameLess(a.first, b.first); });
    std::move(extra.begin(), extra.end(), std::back_inserter(parts.head.headers));
    // Without a context, the version stays at the default 1.1.
    if (context) {
        parts.head.versionMajor = context->versionMajor;
        parts.head.versionMinor = context->versionMinor;
    }
    parts.head.statusCode = response.statusCode;
    parts.head.reasonPhrase = std::string(reasonPhrase(response.statusCode));
    parts.body = std::move(response.body);
    parts.fileBody = std::move(response.fileBody);
    return parts;
}

std::string serializedHead(const LocalHTTPResponseParts::Head& head) {
    std::string text = "HTTP/" + std::to_string(head.versionMajor) + "." + std::to_string(head.versionMinor) + " " +
                       std::to_string(head.statusCode) + " " + head.reasonPhrase + "\r\n";
    for (const auto& [name, value] : head.headers) {
        text += name;
        text += ": ";
        text += value;
        text += "\r\n";
    }
    text += "\r\n";
    return text;
}

} // namespace zephrin::LocalHTTPResponseWriter
