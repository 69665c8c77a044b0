#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "Core/Integration/IntegrationCommand.hpp"
#include "Core/System/URL.hpp"

namespace core {

/// A request other programs make through a "quorinaction" URL. Parsing only: carrying the
/// request out, choosing which settings it may touch and asking the user are the caller's.
/// Pure; callable on any thread.
struct VelloqDeepLink {
    /// quorinaction://settings
    struct ReadSettings {
        std::optional<URL> callback;
        bool operator==(const ReadSettings&) const = default;
    };
    /// quorinaction://set?NAME=VALUE&...; values are the raw texts of the URL.
    struct WriteSettings {
        std::map<std::string, std::string> values;
        std::optional<URL> callback;
        bool operator==(const WriteSettings&) const = default;
    };
    /// quorinaction://command/COMMAND
    struct Command {
        IntegrationCommand command = IntegrationCommand::openSettings;
        std::optional<URL> callback;
        bool operator==(const Command&) const = default;
    };

    std::variant<ReadSettings, WriteSettings, Command> request;

    bool operator==(const VelloqDeepLink&) const = default;

    static constexpr std::string_view scheme = "quorinaction";
    static constexpr std::string_view callbackQueryItem = "callback";
    static constexpr std::string_view callbackAliasQueryItem = "x-success";
    static constexpr std::string_view errorCallbackQueryItem = "x-error";
    static constexpr std::string_view cancelCallbackQueryItem = "x-cancel";
    static constexpr std::string_view resultQueryItem = "result";
    static constexpr std::string_view errorQueryItem = "error";

    /// Links past these bounds are refused before anything in them is looked at: a link is
    /// outside input, and reading it runs on the main thread.
    static constexpr std::size_t maxLinkLength = 16384;
    static constexpr std::size_t maxQueryItems = 256;
    /// Why the link text is refused for its size; nothing when it is within the bounds. Linear
    /// in the text.
    static std::optional<std::string> boundsRefusal(std::string_view linkText);

    /// Lower-case schemes that never receive a reply (web, files, remote shells, telephony,
    /// scripts and this application's own scheme).
    static const std::set<std::string>& deniedCallbackSchemes();
    /// Whether a (lower-case) scheme is denied: listed, or compound ("a+b") with a listed part.
    static bool isDeniedCallbackScheme(std::string_view lowercasedScheme);

    /// The request a URL names; nothing when it is not a valid request. A refused callback
    /// leaves the request valid without one.
    /// Nothing for a link that is not this application's, is not understood, or is past the
    /// bounds (`boundsRefusal`).
    static std::optional<VelloqDeepLink> parse(const URL& url);
    /// The callback URL a text names; nothing when it is absent, empty, not a URL, without a
    /// scheme, or of a denied scheme.
    static std::optional<URL> sanitizedCallback(const std::optional<std::string>& text);
    /// The sanitised "x-error" and "x-cancel" targets of any URL (scheme and host unchecked).
    static std::pair<std::optional<URL>, std::optional<URL>> errorAndCancelTargets(const URL& url);
};

}  // namespace core
