#pragma once

#include <string>
#include <vector>

#include "Core/System/URL.hpp"
#include "QuorinAction/QuorinKit/QuorinLanguage.hpp"

namespace app {

/// What an About page says about a product built on the kit. Its strings are shown as given.
struct QuorinAboutInfo {
    std::string appName;
    std::string tagline;
    std::string version;
    /// The product's path on the maker's site.
    std::string slug;
    std::string upstreamName;
    std::string upstreamYear;
    std::string upstreamAuthor;

    struct Link {
        std::string title;
        std::string systemImage;
        core::URL url;
        bool operator==(const Link&) const = default;
    };

    /// The maker's site.
    static constexpr const char* siteRoot = "https://marwenhale.com";
    /// The site's address with `path` appended; the root alone when that does not parse.
    static core::URL url(const std::string& path);
    /// Website, support, privacy and terms, in this order, titled in `language`.
    std::vector<Link> links(QuorinLanguage language) const;
    /// "Version 1.2 · free" in `language`.
    std::string versionLine(QuorinLanguage language) const;
    std::string creditLine(QuorinLanguage language) const;
    static std::string signatureLine(QuorinLanguage language);
    bool operator==(const QuorinAboutInfo&) const = default;
};

}  // namespace app
