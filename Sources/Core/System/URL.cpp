/*
 * Encodes and decodes percent escapes and splits a URL into its parts. Text from outside is
 * checked character by character before a URL is built from it, whereas file URLs are encoded from
 * a path and skip that check. The constructor records the parts as offsets into the stored text,
 * and the accessors cut them out on request, decoding only after cutting so that an escaped
 * delimiter is not mistaken for a real one.
 */
#include "Core/System/URL.hpp"

#include <cctype>
#include <charconv>

#include "Core/System/Text.hpp"

namespace core {
namespace url {

bool isUnreserved(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// `allowed` is asked about single bytes, so a multi-byte character is escaped byte by byte: "é"
// becomes "%C3%A9".
std::string percentEncode(std::string_view text, const std::function<bool(char)>& allowed) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (allowed(c)) {
            out += c;
        } else {
            // Without the unsigned conversion a byte from 0x80 up could be negative and index
            // outside `kHex`.
            const auto b = static_cast<unsigned char>(c);
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

// Leaves "&", "=", "+" and "#" to be escaped, so a name or value cannot end its own item or the
// query.
bool isQueryValueAllowed(char c) { return isUnreserved(c) || c == '/'; }

std::string encodeQueryValue(std::string_view text) { return percentEncode(text, isQueryValueAllowed); }

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must exist: "%4" has size 2 and fails at 0 + 2 >= 2, while "%41" has size 3
        // and goes on.
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = hexValue(text[i + 1]);
        const int lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // For "%2F" this is 2 * 16 + 15 = 47, the byte "/". The result is raw bytes and is not
        // checked to be UTF-8.
        out += static_cast<char>(hi * 16 + lo);
        // Skips the two digits; the loop's own increment takes care of the "%".
        i += 2;
    }
    return out;
}

std::string buildQuery(const std::vector<URLQueryItem>& items) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += '&';
        out += encodeQueryValue(item.name);
        // An absent value writes the name alone, an empty one writes "name=", a difference that
        // `queryItems` reads back.
        if (item.value) {
            out += '=';
            out += encodeQueryValue(*item.value);
        }
    }
    return out;
}

}  // namespace url

namespace {

bool isAllowedURLCharacter(char c) {
    if (url::isUnreserved(c)) return true;
    switch (c) {
        case ':': case '/': case '?': case '#': case '[': case ']': case '@': case '!': case '$': case '&':
        case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=': case '%':
            return true;
        default:
            return false;
    }
}

bool isSchemeCharacter(char c, bool first) {
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) return alpha;
    return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

std::optional<URL> URL::parse(std::string_view text) {
    if (text.empty()) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!isAllowedURLCharacter(c)) return std::nullopt;
        // Every escape must be complete here. No delimiter is a hex digit, so cutting the text at
        // delimiters later leaves the escapes whole and decodable.
        if (c == '%') {
            if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
                return std::nullopt;
            }
        }
    }
    return URL(std::string(text));
}

URL::URL(std::string text) : text_(std::move(text)) {
    const std::string_view t = text_;
    std::size_t pos = 0;
    parts_.schemeEnd = std::string_view::npos;
    const auto colon = t.find(':');
    const auto firstDelimiter = t.find_first_of("/?#");
    // A colon after the first "/", "?" or "#" belongs to a later part: "a/b:c" has no scheme and
    // is all path.
    if (colon != std::string_view::npos && colon > 0 && (firstDelimiter == std::string_view::npos || colon < firstDelimiter)) {
        bool valid = true;
        for (std::size_t i = 0; i < colon; ++i) valid = valid && isSchemeCharacter(t[i], i == 0);
        if (valid) {
            parts_.schemeEnd = colon;
            pos = colon + 1;
        }
    }
    if (t.substr(pos, 2) == "//") {
        const auto start = pos + 2;
        auto end = t.find_first_of("/?#", start);
        if (end == std::string_view::npos) end = t.size();
        parts_.authority = std::make_pair(start, end);
        pos = end;
    }
    auto pathEnd = t.find_first_of("?#", pos);
    if (pathEnd == std::string_view::npos) pathEnd = t.size();
    parts_.path = {pos, pathEnd};
    pos = pathEnd;
    if (pos < t.size() && t[pos] == '?') {
        // Only "#" ends the query, so a further "?" stays part of it.
        auto end = t.find('#', pos + 1);
        if (end == std::string_view::npos) end = t.size();
        parts_.query = std::make_pair(pos + 1, end);
        pos = end;
    }
    if (pos < t.size() && t[pos] == '#') parts_.fragment = std::make_pair(pos + 1, t.size());
}

URL URL::fileURL(const std::filesystem::path& path) {
    const auto text = path.lexically_normal().string();
    const auto encoded = url::percentEncode(text, [](char c) {
        return url::isUnreserved(c) || c == '/' || c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' ||
               c == ')' || c == '*' || c == '+' || c == ',' || c == ';' || c == '=' || c == ':' || c == '@';
    });
    return URL("file://" + encoded);
}

std::string URL::scheme() const {
    if (parts_.schemeEnd == std::string::npos) return {};
    // Schemes are case-insensitive, so "HTTP" and "http" come out alike.
    return text::lowercasedRoot(std::string_view(text_).substr(0, parts_.schemeEnd));
}

std::optional<std::string> URL::host() const {
    if (!parts_.authority) return std::nullopt;
    auto authority = std::string_view(text_).substr(parts_.authority->first, parts_.authority->second - parts_.authority->first);
    // Drops user information. The last "@" is taken, so an earlier one counts as part of that
    // information.
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    // A bracketed IPv6 address has colons of its own, so it must be handled before the port is cut
    // off: "[::1]:80" gives "::1", without the brackets.
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        return std::string(authority.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    }
    if (auto c = authority.rfind(':'); c != std::string_view::npos) authority = authority.substr(0, c);
    return url::percentDecode(authority).value_or(std::string(authority));
}

std::optional<int> URL::port() const {
    if (!parts_.authority) return std::nullopt;
    auto authority = std::string_view(text_).substr(parts_.authority->first, parts_.authority->second - parts_.authority->first);
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    const auto close = authority.rfind(']');
    const auto c = authority.rfind(':');
    // A last colon before "]" is inside the address: in "[::1]" it is at 2 and the bracket at 4,
    // so there is no port.
    if (c == std::string_view::npos || (close != std::string_view::npos && c < close)) return std::nullopt;
    int value = 0;
    const auto digits = authority.substr(c + 1);
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole rest must be a number that fits an `int`; "a:" and "a:80x" both give no port.
    if (ec != std::errc{} || ptr != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::string URL::encodedPath() const { return text_.substr(parts_.path.first, parts_.path.second - parts_.path.first); }

// After decoding, "%2F" looks like a separator; use `encodedPath` where that difference matters.
std::string URL::path() const {
    const auto raw = encodedPath();
    return url::percentDecode(raw).value_or(raw);
}

std::optional<std::string> URL::query() const {
    if (!parts_.query) return std::nullopt;
    return text_.substr(parts_.query->first, parts_.query->second - parts_.query->first);
}

std::optional<std::string> URL::fragment() const {
    if (!parts_.fragment) return std::nullopt;
    return text_.substr(parts_.fragment->first, parts_.fragment->second - parts_.fragment->first);
}

std::vector<URLQueryItem> URL::queryItems() const {
    std::vector<URLQueryItem> items;
    const auto q = query();
    // Splitting an empty query would give one empty piece, and so an item with an empty name.
    if (!q || q->empty()) return items;
    // Pieces are split before decoding, so "%26" in a value does not start a new item. "a=1&b&c="
    // gives "a" with "1", "b" without a value and "c" with an empty one.
    for (const auto& piece : text::split(*q, '&')) {
        // The first "=" separates, so "a=b=c" has the value "b=c". Without one, `eq` is npos and
        // the name is the whole piece.
        const auto eq = piece.find('=');
        URLQueryItem item;
        const auto name = piece.substr(0, eq);
        item.name = url::percentDecode(name).value_or(name);
        if (eq != std::string::npos) {
            const auto value = piece.substr(eq + 1);
            item.value = url::percentDecode(value).value_or(value);
        }
        items.push_back(std::move(item));
    }
    return items;
}

std::filesystem::path URL::filePath() const {
    if (!isFileURL()) return {};
    return std::filesystem::path(path());
}

}  // namespace core
