/*
 * Finds links in plain text and turns link text into URLs. A cheap byte test picks the words worth
 * searching, one regular expression then finds the links in them, and a bare domain is kept only
 * when its last label is in the public-suffix list. Locations and lengths are reported in UTF-16
 * units although the text is walked as UTF-8 bytes. Conversion to a URL is a separate step that
 * makes the host ASCII and percent-encodes the rest before parsing. The compiled pattern and the
 * domain set are built once, on first use, and only read afterwards.
 */
#include "QuorinAction/BuiltinActions/LinkDetector.hpp"

#include <unicode/brkiter.h>
#include <unicode/uidna.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <unordered_set>

#include "Core/Log.hpp"
#include "Core/System/Regex.hpp"
#include "Core/System/Text.hpp"

namespace app {

namespace {

// One pass finds every kind of link, leftmost first, so a mail address hides the domain inside
// it. Alternatives in order: a URL with a scheme, a mailto link, a mail address, a bare domain
// (not inside a word, a path, a number or an address; its top-level domain is checked after).
constexpr std::string_view kLinkPattern =
    R"((?i)([a-z][a-z0-9+.\-]*://[^\s<>"“”]+))"
    R"(|(mailto:[^\s<>"“”]+))"
    R"(|([a-z0-9._%+\-]+@(?:[\p{L}\p{N}\-]+\.)+\p{L}{2,63}))"
    R"(|((?<![\p{L}\p{N}@.\-_/:%])(?:[\p{L}\p{N}](?:[\p{L}\p{N}\-]{0,61}[\p{L}\p{N}])?\.)+\p{L}{2,63})"
    R"((?![\p{L}\p{N}\-_@])(?::\d{1,5})?(?:[/?#][^\s<>"“”]*)?))";

// A failed compile is kept like a successful one: it is logged once, and every later call returns
// null, on which addLinks finds nothing.
const core::Regex* linkRegex() {
    static const std::optional<core::Regex> regex = [] {
        std::string error;
        auto made = core::Regex::make(kLinkPattern, core::RegexOptions{.timeLimit = 400}, &error);
        if (!made) core::Log::coordinator().error("Link pattern did not compile: {}", core::pub(error));
        return made;
    }();
    return regex ? &*regex : nullptr;
}

// Returns the first list that exists in folder order, or an empty path when there is none. An
// unset and an empty XDG_DATA_DIRS both select the default folders.
std::filesystem::path publicSuffixFile() {
    // Debian's publicsuffix package; XDG data folders first, for a list of the user's own.
    std::vector<std::filesystem::path> folders;
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    for (const auto& dir : core::text::split(dirs && *dirs ? dirs : "/usr/local/share:/usr/share", ':')) {
        if (!dir.empty()) folders.emplace_back(dir);
    }
    // Searched last even when XDG_DATA_DIRS leaves it out; a repeated folder only costs another
    // look.
    folders.emplace_back("/usr/share");
    for (const auto& folder : folders) {
        auto file = folder / "publicsuffix" / "public_suffix_list.dat";
        std::error_code error;
        // With the error_code overload, a folder that cannot be examined counts as having no list
        // instead of throwing.
        if (std::filesystem::is_regular_file(file, error)) return file;
    }
    return {};
}

// The list is read once per process. When it cannot be opened the empty set is kept, so bare
// domains stay rejected while links with a scheme and mail addresses are still found.
const std::unordered_set<std::string>& topLevelDomains() {
    static const std::unordered_set<std::string> domains = [] {
        std::unordered_set<std::string> found;
        const auto file = publicSuffixFile();
        std::ifstream in(file);
        if (!in) {
            core::Log::coordinator().error("No public-suffix list: bare domain names are not taken for links");
            return found;
        }
        // Only the ICANN part: the private part names hosting services, not top-level domains.
        bool icann = false;
        for (std::string line; std::getline(in, line);) {
            const auto rule = core::text::trim(line);
            // The markers are themselves "//" lines, so they must be tested before the check that
            // skips comments.
            if (rule.starts_with("// ===BEGIN ICANN DOMAINS===")) icann = true;
            if (rule.starts_with("// ===END ICANN DOMAINS===")) break;
            if (!icann || rule.empty() || rule.starts_with("//")) continue;
            const auto dot = rule.rfind('.');
            // Only the last label of a rule is stored: "co.uk" gives "uk", "*.ck" gives "ck" and
            // "com" stays whole. The set absorbs the many repeats.
            found.insert(core::text::lowercased(dot == std::string::npos ? rule : rule.substr(dot + 1)));
        }
        return found;
    }();
    return domains;
}

// '%' is deliberately not accepted here, as percentEncodeRest must first see whether it begins an
// escape.
bool isAllowedURLByte(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-._~:/?#[]@!$&'()*+,;=").find(static_cast<char>(c)) != std::string_view::npos;
}

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

std::string percentEncodeRest(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // An escape that is already complete is kept, so encoding twice changes nothing: "%20"
        // stays "%20", while the lone sign in "100%" becomes "%25".
        if (c == '%' && i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2])) {
            out += '%';
        } else if (c != '%' && isAllowedURLByte(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

// Gives the host in the ASCII form used by DNS, or nullopt when IDNA processing rejects it. A host
// that is already ASCII is returned unchanged, without being validated.
std::optional<std::string> asciiHost(std::string_view host) {
    bool ascii = true;
    for (const char c : host) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return std::string(host);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UIDNA, decltype(&uidna_close)> idna(
        uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI, &status), &uidna_close);
    if (U_FAILURE(status)) return std::nullopt;
    // A result longer than this buffer makes ICU set a failing status, which ends in nullopt below
    // rather than in a cut-off host.
    std::string out(host.size() * 4 + 16, '\0');
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const auto length = uidna_nameToASCII_UTF8(idna.get(), host.data(), static_cast<int32_t>(host.size()), out.data(),
                                               static_cast<int32_t>(out.size()), &info, &status);
    // ICU reports an invalid name in info.errors while status still says success, so both have to
    // be checked.
    if (U_FAILURE(status) || info.errors != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// Expects text without a scheme or user info: "example.com:80/a" gives "example.com". With no
// delimiter, end is npos and the whole text is returned.
std::string_view hostOf(std::string_view link) {
    const auto end = link.find_first_of(":/?#");
    return link.substr(0, end);
}

}  // namespace

std::optional<core::URL> LinkDetector::toURL(std::string_view text) {
    std::string out;
    std::string_view rest = text;
    if (const auto separator = text.find("://"); separator != std::string_view::npos) {
        out = core::text::lowercasedRoot(text.substr(0, separator)) + "://";
        rest = text.substr(separator + 3);
        const auto hostEnd = rest.find_first_of("/?#");
        auto authority = rest.substr(0, hostEnd);
        // The last '@' ends the user info, so an earlier one stays part of it.
        const auto at = authority.rfind('@');
        const auto userInfo = at == std::string_view::npos ? std::string_view() : authority.substr(0, at + 1);
        auto hostAndPort = at == std::string_view::npos ? authority : authority.substr(at + 1);
        const auto colon = hostAndPort.rfind(':');
        // A bracketed IPv6 host has colons of its own, so "[::1]:80" is kept whole, port included;
        // otherwise the last colon starts the port.
        const auto host = hostAndPort.starts_with('[') || colon == std::string_view::npos ? hostAndPort
                                                                                            : hostAndPort.substr(0, colon);
        auto ascii = asciiHost(host);
        if (!ascii) return std::nullopt;
        out += percentEncodeRest(userInfo) + *ascii + percentEncodeRest(hostAndPort.substr(host.size()));
        rest = hostEnd == std::string_view::npos ? std::string_view() : rest.substr(hostEnd);
    }
    out += percentEncodeRest(rest);
    return core::URL::parse(out);
}

bool LinkDetector::isTopLevelDomain(std::string_view label) {
    if (label.empty()) return false;
    return topLevelDomains().contains(core::text::lowercased(label));
}

// Returns a view into text of at most count user-perceived characters. For "e", a combining acute
// accent and "a" (4 bytes), a count of 1 gives the first 3 bytes, keeping the accent with its
// letter.
std::string_view LinkDetector::prefix(std::string_view text, std::size_t count) {
    if (text.size() <= count) return text;  // never more characters than bytes
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        utext_close(utext);
        return text.substr(0, count);
    }
    characters->setText(utext, status);
    // Over UTF-8 text the iterator's positions are byte offsets.
    int32_t end = characters->first();
    // DONE is never stored in end, so a text with fewer than count characters stops at its last
    // boundary, the end of the text. A count of 0 leaves end at 0.
    for (std::size_t i = 0; i < count && end != icu::BreakIterator::DONE; ++i) {
        const auto next = characters->next();
        if (next == icu::BreakIterator::DONE) break;
        end = next;
    }
    characters.reset();
    utext_close(utext);
    return text.substr(0, static_cast<std::size_t>(end));
}

std::vector<LinkDetector::Link> LinkDetector::links(std::string_view text) {
    std::vector<Link> found;
    // No link spans white space: the pattern runs only over the words that could hold one, so
    // prose costs one pass over its bytes.
    forEachWord(text, mayHoldLink, [&](std::string_view word, std::size_t offset) { addLinks(word, offset, found); });
    return found;
}

// Appends the links of one word to found. The offset is where the word starts in the whole text,
// so that locations refer to that text and not to the word.
void LinkDetector::addLinks(std::string_view word, std::size_t wordUTF16Offset, std::vector<Link>& found) {
    const auto* regex = linkRegex();
    if (!regex) return;
    core::Regex::Outcome outcome = core::Regex::Outcome::noMatch;
    const auto matches = regex->allMatches(word, &outcome);
    if (outcome == core::Regex::Outcome::timedOut) core::Log::coordinator().notice("Link search ran out of time");
    for (const auto& match : matches) {
        const auto matched = word.substr(match.begin, match.end - match.begin);
        std::string urlText;
        // Captures follow the order of the pattern's alternatives: 0 is a URL with a scheme, 1 a
        // mailto link, 2 a mail address, and what remains is a bare domain. The first two already
        // carry their scheme.
        if (!match.captures[0].empty() || !match.captures[1].empty()) {
            urlText = std::string(matched);
        } else if (!match.captures[2].empty()) {
            urlText = "mailto:" + std::string(matched);
        } else {
            const auto host = hostOf(matched);
            const auto dot = host.rfind('.');
            // The pattern accepts any letters as the last label, so "notes.txt" matches it too; it
            // is dropped here unless "txt" is a listed domain.
            if (dot == std::string_view::npos || !isTopLevelDomain(host.substr(dot + 1))) continue;
            urlText = "http://" + std::string(matched);
        }
        const auto location = wordUTF16Offset + core::text::utf16Length(word.substr(0, match.begin));
        found.push_back({location, core::text::utf16Length(matched), std::string(matched), std::move(urlText)});
    }
}

bool LinkDetector::mayHoldLocalAddress(std::string_view word) {
    for (std::size_t i = 0; i + 1 < word.size(); ++i) {
        const auto c = word[i];
        if (c >= '0' && c <= '9' && word[i + 1] == '.') return true;
        if ((c | 0x20) == 'l' && i + 9 <= word.size()) {
            bool same = true;
            // Setting bit 0x20 turns an ASCII capital into its small letter, so no lowercased copy
            // is needed.
            for (std::size_t k = 0; k < 9 && same; ++k) same = (word[i + k] | 0x20) == "localhost"[k];
            if (same) return true;
        }
    }
    return false;
}

// Decides which words reach the regular expression, so a link it turns down is never found, while
// a needless yes costs only a search. "e.g." passes because of ".g"; "3.14" and "end." do not.
bool LinkDetector::mayHoldLink(std::string_view word) {
    for (std::size_t i = 0; i < word.size(); ++i) {
        const auto c = static_cast<unsigned char>(word[i]);
        if (c == '@' || (c == ':' && word.substr(i, 3) == "://")) return true;
        // A dot followed by a letter: a domain name (any non-ASCII byte may start a letter).
        if (c == '.' && i + 1 < word.size()) {
            const auto next = static_cast<unsigned char>(word[i + 1]);
            if ((next | 0x20) >= 'a' && (next | 0x20) <= 'z') return true;
            if (next >= 0x80) return true;
        }
    }
    return false;
}

}  // namespace app
