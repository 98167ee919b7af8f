// The print-system port's own failures, each with a fixed Chinese description that callers log
// and store. A plain value; safe to copy and share.
#pragma once

#include <stdexcept>
#include <string>

namespace zephrin {

class PrintSystemPortError : public std::runtime_error {
public:
    enum class Code {
        invalidJobID,
        emptyDocumentSet,
        invalidDocumentFormat,
        mixedDocumentFormats,
        driverOptionsUnavailable,
        jobQueryUnavailable,
        jobProgressUnavailable,
        // CUPS answered that it has no queue of that name: it was removed there, and its jobs with it.
        queueNotFound,
    };

    explicit PrintSystemPortError(Code code);

    Code code() const { return code_; }
    // The fixed text of this error's case.
    std::string description() const { return what(); }
    // The fixed text of a case.
    static const char* descriptionOf(Code code);

    friend bool operator==(const PrintSystemPortError& a, const PrintSystemPortError& b) { return a.code_ == b.code_; }

private:
    Code code_;
};

} // namespace zephrin
