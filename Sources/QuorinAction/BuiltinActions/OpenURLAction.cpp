#include "QuorinAction/BuiltinActions/OpenURLAction.hpp"

#include <algorithm>
#include <iterator>

#include "Core/Actions/ActionError.hpp"
#include "Core/Log.hpp"
#include "Core/Selection/AppFilter.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/Regex.hpp"
#include "Core/System/Text.hpp"
#include "QuorinAction/BuiltinActions/LinkDetector.hpp"

namespace app {

namespace {

// The local machine and private network addresses, which the link detector does not take for
// links: "localhost" with a port or a path, 127.0.0.1, 192.168.x.x and 10.x.x.x, and any four
// dotted numbers with a port; preceded by the start, white space or an opening mark.
constexpr std::string_view kSpecialPattern =
    R"((?i)(?<=^|[\s<("'\[“‘])(?:localhost(?::\d+)(?:/[^\s>")\]]*)?|localhost/[^\s>")\]]+|)"
    R"((?:127\.0\.0\.1|192\.168\.\d{1,3}\.\d{1,3}|10\.\d{1,3}\.\d{1,3}\.\d{1,3}|(?:\d{1,3}\.){3}\d{1,3}:\d+))"
    R"((?::\d+)?(?:/[^\s>")\]]*)?))";

const core::Regex* specialURLRegex() {
    static const std::optional<core::Regex> regex = [] {
        std::string error;
        auto made = core::Regex::make(kSpecialPattern, core::RegexOptions{}, &error);
        if (!made) core::Log::coordinator().error("Local address pattern did not compile: {}", core::pub(error));
        return made;
    }();
    return regex ? &*regex : nullptr;
}

bool isAllowedWebScheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

struct Candidate {
    std::size_t location = 0;
    std::size_t length = 0;
    core::URL url;
};

std::size_t countOf(const std::string& text, char c) { return static_cast<std::size_t>(std::ranges::count(text, c)); }

/// Removes the last character (a whole grapheme's worth of bytes is not needed: every character
/// removed here is a single scalar, but the last scalar may be multi-byte).
void dropLastScalar(std::string& text) {
    auto at = text.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    text.erase(at);
}

char32_t lastURLScalar(const std::string& text) {
    auto at = text.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    const auto scalars = core::text::scalars(std::string_view(text).substr(at));
    return scalars.empty() ? 0 : scalars.front();
}

}  // namespace

std::string OpenURLAction::title() const { return core::L("Open Link"); }

std::string OpenURLAction::cleanURLString(std::string text) {
    while (!text.empty()) {
        const char last = text.back();
        if (last == ')' && countOf(text, '(') < countOf(text, ')')) {
            text.pop_back();
            continue;
        }
        if (last == ']' && countOf(text, '[') < countOf(text, ']')) {
            text.pop_back();
            continue;
        }
        switch (lastURLScalar(text)) {
            case U'.': case U',': case U';': case U':': case U'!': case U'?': case U'>': case U'"': case U'\'':
            case U'\u201D': case U'\u2019':
                dropLastScalar(text);
                continue;
            default:
                return text;
        }
    }
    return text;
}

std::optional<core::URL> OpenURLAction::extractFirstURL(std::string_view text) {
    return extractFirstURL(text, SelectionWordScan::scan(text));
}

std::optional<core::URL> OpenURLAction::extractFirstURL(std::string_view text, const SelectionWordScan::Words& words) {
    const auto trimmed = core::text::trimmedView(text);
    if (trimmed.empty()) return std::nullopt;
    if (trimmed.size() == 9 && core::text::lowercasedRoot(trimmed) == "localhost") {
        return core::URL::parse("http://localhost");
    }

    // The words that may hold one, found once: links for the detector's candidates, local
    // addresses for the pattern's. Neither spans white space. The pattern is compiled for the
    // first word that may hold such an address: most selections have none, and compiling it
    // brings in the regex engine's code and tables.
    std::vector<LinkDetector::Link> links;
    std::vector<Candidate> special;
    for (const auto& found : words.linkWords) {
        const auto word = found.in(text);
        const auto wordOffset = found.utf16Offset;
        if (LinkDetector::mayHoldLink(word)) LinkDetector::addLinks(word, wordOffset, links);
        if (!LinkDetector::mayHoldLocalAddress(word)) continue;
        const auto* pattern = specialURLRegex();
        if (!pattern) continue;
        for (const auto& match : pattern->allMatches(word)) {
            const auto cleaned = cleanURLString(match.matched);
            if (cleaned.empty()) continue;
            auto url = LinkDetector::toURL("http://" + cleaned);
            if (!url || !isAllowedWebScheme(url->scheme())) continue;
            const auto location = wordOffset + core::text::utf16Length(word.substr(0, match.begin));
            special.push_back({location, core::text::utf16Length(match.matched), std::move(*url)});
        }
    }

    std::vector<Candidate> candidates;
    for (const auto& link : links) {
        auto url = LinkDetector::toURL(cleanURLString(link.url));
        if (!url) continue;
        if (!core::text::lowercasedRoot(link.matched).starts_with("http://") && url->scheme() == "http") {
            // A bare domain or an address without a scheme: ask for the secure one.
            if (auto secure = core::URL::parse("https" + url->string().substr(4))) url = std::move(secure);
        }
        if (!isAllowedWebScheme(url->scheme())) continue;  // mail and other schemes
        candidates.push_back({link.location, link.length, std::move(*url)});
    }
    // Detector candidates come first, so the stable sort keeps them first at equal ranges.
    std::ranges::move(special, std::back_inserter(candidates));
    std::ranges::stable_sort(candidates, [](const Candidate& a, const Candidate& b) {
        if (a.location != b.location) return a.location < b.location;
        return a.length > b.length;
    });
    if (candidates.empty()) return std::nullopt;
    return std::move(candidates.front().url);
}

bool OpenURLAction::isEnabled(const core::ActionContext& context) const {
    return extractFirstURL(context.selection.text, *words_->words(context)).has_value();
}

core::ActionResult OpenURLAction::perform(const core::ActionContext& context) const {
    auto url = extractFirstURL(context.selection.text, *words_->words(context));
    if (!url) {
        return core::result::Failure{
            core::Error(std::string(core::actionErrorDomain), 1, core::L("No valid URL found in selection."))};
    }
    const auto& source = context.selection.sourceApp.bundleIdentifier;
    if (source && core::BrowserDetector::isBrowser(source)) {
        return core::result::OpenURLInApp{std::move(*url), *source};
    }
    return core::result::OpenURL{std::move(*url)};
}

}  // namespace app
