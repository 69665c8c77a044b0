/*
 * Sorts names by the ICU rules of the default locale and answers indexes into the input, which
 * stays unchanged. For {"b", "a"} the result is {1, 0}.
 */
#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <memory>

#include "Core/System/IcuString.hpp"
#include "Core/System/Text.hpp"

namespace core::text {

std::vector<std::size_t> localizedOrder(const std::vector<std::string>& names, bool numeric) {
    // A process without a language ("C", "POSIX", which ICU reports as en_US_POSIX with its
    // code-point-like tailoring) sorts as English.
    icu::Locale locale = icu::Locale::getDefault();
    if (std::string_view(locale.getLanguage()).empty() || std::string_view(locale.getVariant()) == "POSIX") {
        locale = icu::Locale("en");
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status)) collator.reset();
    if (collator) {
        // Secondary strength tells accents apart but not case, so "a" and "A" tie and the stable
        // sort keeps their input order.
        collator->setStrength(icu::Collator::SECONDARY);
        // Digit runs compare by value: "item 2" comes before "item 10".
        if (numeric) collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    }
    std::vector<icu::UnicodeString> keys;
    keys.reserve(names.size());
    // Converted once up front, as the comparator visits each name repeatedly.
    for (const auto& name : names) keys.push_back(icustring::fromUTF8(name));
    std::vector<std::size_t> order(names.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // Without a collator, plain byte order still gives a consistent sort.
        if (!collator) return names[a] < names[b];
        UErrorCode compareStatus = U_ZERO_ERROR;
        return collator->compare(keys[a], keys[b], compareStatus) == UCOL_LESS;
    });
    return order;
}

}  // namespace core::text
