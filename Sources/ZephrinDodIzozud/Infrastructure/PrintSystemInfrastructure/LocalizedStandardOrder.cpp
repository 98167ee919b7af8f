#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/LocalizedStandardOrder.hpp"

#include <algorithm>
#include <memory>
#include <string_view>

#include <unicode/coll.h>
#include <unicode/locid.h>

namespace zephrin {
namespace {

// The current locale, or the root locale when the process runs in the C or POSIX locale: ICU maps
// those to en_US_POSIX, whose rules order by code point and so tell upper from lower case.
icu::Locale collationLocale() {
    const icu::Locale locale = icu::Locale::getDefault();
    if (std::string_view(locale.getName()) == "en_US_POSIX" || std::string_view(locale.getLanguage()).empty()) return icu::Locale::getRoot();
    return locale;
}

// The collator of the current locale: secondary strength ignores case and width, numeric
// collation compares digit runs by value. None when ICU cannot build one.
const icu::Collator* standardCollator() {
    static const std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(collationLocale(), status));
        if (U_FAILURE(status) || !made) return std::unique_ptr<icu::Collator>();
        made->setStrength(icu::Collator::SECONDARY);
        made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        return U_FAILURE(status) ? std::unique_ptr<icu::Collator>() : std::move(made);
    }();
    return collator.get();
}

} // namespace

bool localizedStandardLess(std::string_view a, std::string_view b) {
    const icu::Collator* collator = standardCollator();
    if (collator == nullptr) return a < b;
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result =
        collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                              icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_FAILURE(status)) return a < b;
    return result == UCOL_LESS;
}

std::vector<std::string> sortedInLocalizedStandardOrder(std::vector<std::string> names) {
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return localizedStandardLess(a, b); });
    return names;
}

} // namespace zephrin
