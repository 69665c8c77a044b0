#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

struct URLQueryItem {
    std::string name;
    std::optional<std::string> value;  // absent for "?flag", empty for "?flag="

    bool operator==(const URLQueryItem&) const = default;
};

/// A URL kept as its text, with the parts the system reads. Parsing accepts only ASCII text
/// without spaces or control characters and with well-formed percent escapes.
class URL {
public:
    static std::optional<URL> parse(std::string_view text);
    /// A "file://" URL for an absolute path, each component percent-encoded.
    static URL fileURL(const std::filesystem::path& path);

    const std::string& string() const { return text_; }
    /// Lower-cased scheme; empty for a relative reference.
    std::string scheme() const;
    /// The host, percent-decoded; nothing when there is no authority.
    std::optional<std::string> host() const;
    std::optional<int> port() const;
    /// The path as written (percent-encoded).
    std::string encodedPath() const;
    /// The path, percent-decoded.
    std::string path() const;
    std::optional<std::string> query() const;
    std::optional<std::string> fragment() const;
    /// Query items in order, names and values percent-decoded ("+" stays "+").
    std::vector<URLQueryItem> queryItems() const;

    bool isFileURL() const { return scheme() == "file"; }
    /// The local path of a file URL (percent-decoded); empty for other URLs.
    std::filesystem::path filePath() const;

    bool operator==(const URL& other) const { return text_ == other.text_; }

private:
    explicit URL(std::string text);
    struct Parts {
        std::size_t schemeEnd = 0;  // index of ':' or npos
        std::optional<std::pair<std::size_t, std::size_t>> authority;
        std::pair<std::size_t, std::size_t> path;
        std::optional<std::pair<std::size_t, std::size_t>> query;
        std::optional<std::pair<std::size_t, std::size_t>> fragment;
    };
    std::string text_;
    Parts parts_;
};

namespace url {

/// RFC 3986 unreserved characters: letters, digits, "-", ".", "_", "~".
bool isUnreserved(char c);

/// Percent-encodes every UTF-8 byte for which `allowed` is false, with upper-case hex.
std::string percentEncode(std::string_view text, const std::function<bool(char)>& allowed);
/// The characters a query name or value keeps as they are: the unreserved ones and "/".
bool isQueryValueAllowed(char c);
/// Encodes a query name or value: only `isQueryValueAllowed` characters stay as they are, so
/// "&", "=", "+", "#", "%", "?" and every non-ASCII byte are always encoded.
std::string encodeQueryValue(std::string_view text);
/// Decodes %XX escapes; nothing when an escape is malformed. "+" stays "+".
std::optional<std::string> percentDecode(std::string_view text);
/// Builds "name=value&name2=value2" with both sides encoded by `encodeQueryValue`.
std::string buildQuery(const std::vector<URLQueryItem>& items);

}  // namespace url
}  // namespace core
