/*
 * Builds what an About page shows from the product's fields, the kit texts and the maker's site.
 * Link titles and lines go through QuorinKitStrings in the caller's language, and link targets go
 * through url().
 */
#include "QuorinAction/QuorinKit/QuorinAboutInfo.hpp"

#include "QuorinAction/QuorinKit/QuorinKitStrings.hpp"

namespace app {

core::URL QuorinAboutInfo::url(const std::string& path) {
    // The root has no trailing slash, so the path must bring its own, as "/support" does.
    if (auto joined = core::URL::parse(std::string(siteRoot) + path)) return *joined;
    // Dereferenced without a check, so siteRoot must itself parse.
    return *core::URL::parse(siteRoot);
}

std::vector<QuorinAboutInfo::Link> QuorinAboutInfo::links(QuorinLanguage language) const {
    const auto title = [language](QuorinKitText key) { return QuorinKitStrings::text(key, language); };
    return {
        {title(QuorinKitText::website), "globe", url("/" + slug)},
        {title(QuorinKitText::support), "questionmark.circle", url("/support")},
        {title(QuorinKitText::privacy), "hand.raised", url("/privacy")},
        {title(QuorinKitText::terms), "doc.text", url("/terms")},
    };
}

std::string QuorinAboutInfo::versionLine(QuorinLanguage language) const {
    return QuorinKitStrings::text(QuorinKitText::version, {version}, language);
}

std::string QuorinAboutInfo::creditLine(QuorinLanguage language) const {
    return QuorinKitStrings::text(QuorinKitText::credit, {upstreamName, upstreamYear, upstreamAuthor}, language);
}

std::string QuorinAboutInfo::signatureLine(QuorinLanguage language) {
    return QuorinKitStrings::text(QuorinKitText::signature, language);
}

}  // namespace app
