#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

/// One release offered by an update feed.
struct AppcastItem {
    /// The version shown to the user ("1.4.0").
    std::string displayVersion;
    /// The release notes, as the feed gives them (plain text or markup: escape before showing).
    std::optional<std::string> description;
    /// The channel the item belongs to; none for every channel.
    std::optional<std::string> channel;
    /// Where the user reads about or gets the release.
    std::optional<std::string> link;

    bool operator==(const AppcastItem&) const = default;
};

/// Reads an update feed (RSS "item" elements with "sparkle:shortVersionString" or
/// "sparkle:version", "description", "sparkle:channel" and "link") after checking its detached
/// Ed25519 signature over the exact feed bytes. Nothing of an unsigned or wrongly signed feed is
/// parsed, so nothing of it can be offered.
class AppcastFeedReader {
  public:
    static constexpr const char* errorDomain = "Velloq.UpdateFeed";

    /// `publicKey`: the 32 raw bytes of the verifying key.
    explicit AppcastFeedReader(std::string publicKey) : publicKey_(std::move(publicKey)) {}

    /// The key as Base64 text (the form the build is given); nothing when it is not 32 bytes.
    static std::optional<std::string> decodePublicKey(std::string_view base64);

    /// `signature`: the Base64 text of the 64-byte signature (surrounding white space ignored).
    /// Throws core::Error when the signature is missing, malformed or wrong, the feed is not
    /// well-formed XML, or the libraries that check and read it cannot be loaded. The network is
    /// never touched and no entity is expanded.
    std::vector<AppcastItem> read(std::string_view feed, std::string_view signature) const;

  private:
    std::string publicKey_;
};

}  // namespace app
