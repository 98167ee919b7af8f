// One staged document file handed to the print system for printing. A plain value; safe to copy
// and share.
#pragma once

#include <string>

namespace zephrin {

struct PrintSystemPreparedDocument {
    // Absolute path of the staged file.
    std::string reference;
    // Its media type, such as "image/jpeg" or "application/pdf".
    std::string documentFormat;

    friend bool operator==(const PrintSystemPreparedDocument&, const PrintSystemPreparedDocument&) = default;
};

} // namespace zephrin
