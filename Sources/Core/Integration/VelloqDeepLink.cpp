#include "Core/Integration/VelloqDeepLink.hpp"

#include <vector>

#include "Core/System/Text.hpp"

namespace core {

namespace {

// The value of the first item with this name (case-insensitive); the outer optional says
// whether such an item exists, the inner one whether it has a value.
std::optional<std::optional<std::string>> firstItem(const std::vector<URLQueryItem>& items,
                                                    std::string_view name) {
    for (const auto& item : items) {
        if (text::equalsIgnoringCase(item.name, name)) return item.value;
    }
    return std::nullopt;
}

std::optional<std::string> valueOf(const std::vector<URLQueryItem>& items, std::string_view name) {
    auto item = firstItem(items, name);
    return item ? *item : std::nullopt;
}

bool isCallbackItem(std::string_view name) {
    for (auto reserved : {VelloqDeepLink::callbackQueryItem, VelloqDeepLink::callbackAliasQueryItem,
                          VelloqDeepLink::errorCallbackQueryItem, VelloqDeepLink::cancelCallbackQueryItem}) {
        if (text::equalsIgnoringCase(name, reserved)) return true;
    }
    return false;
}

std::string trimmedSlashes(std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    return std::string(path);
}

}  // namespace

const std::set<std::string>& VelloqDeepLink::deniedCallbackSchemes() {
    static const std::set<std::string> schemes{"http",
                                               "https",
                                               "ws",
                                               "wss",
                                               "about",
                                               "blob",
                                               "file",
                                               "javascript",
                                               "vbscript",
                                               "data",
                                               "ftp",
                                               "ftps",
                                               "sftp",
                                               "smb",
                                               "afp",
                                               "nfs",
                                               "cifs",
                                               "ssh",
                                               "telnet",
                                               "vnc",
                                               "tel",
                                               "sms",
                                               "facetime",
                                               "facetime-audio",
                                               "mailto",
                                               "x-apple.systempreferences",
                                               std::string(scheme),
                                               // Desktop help, file-manager and remote-desktop
                                               // handlers, which open local or remote content.
                                               "help",
                                               "ghelp",
                                               "man",
                                               "info",
                                               "trash",
                                               "recent",
                                               "network",
                                               "dav",
                                               "davs",
                                               "rdp",
                                               // Schemes whose handler fetches a network address,
                                               // which would leak the reply to a third party.
                                               "webcal",
                                               "webcals",
                                               "irc",
                                               "ircs",
                                               "irc6",
                                               "rtsp",
                                               "rtsps",
                                               "rtmp",
                                               "mms",
                                               "git",
                                               "svn",
                                               "svn+ssh",
                                               "ldap",
                                               "ldaps",
                                               "gopher",
                                               "nntp",
                                               "news",
                                               "feed",
                                               "magnet"};
    return schemes;
}

std::optional<URL> VelloqDeepLink::sanitizedCallback(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    auto url = URL::parse(*text);
    if (!url) return std::nullopt;
    const auto urlScheme = url->scheme();
    if (urlScheme.empty() || deniedCallbackSchemes().count(urlScheme) != 0) return std::nullopt;
    return url;
}

std::pair<std::optional<URL>, std::optional<URL>> VelloqDeepLink::errorAndCancelTargets(const URL& url) {
    const auto items = url.queryItems();
    return {sanitizedCallback(valueOf(items, errorCallbackQueryItem)),
            sanitizedCallback(valueOf(items, cancelCallbackQueryItem))};
}

std::optional<VelloqDeepLink> VelloqDeepLink::parse(const URL& url) {
    if (url.scheme() != scheme) return std::nullopt;
    const auto items = url.queryItems();

    // An empty "callback" is still the callback (and refused); only a missing one or one
    // without a value defers to "x-success".
    auto callbackText = valueOf(items, callbackQueryItem);
    if (!callbackText) callbackText = valueOf(items, callbackAliasQueryItem);
    const auto callback = sanitizedCallback(callbackText);

    const auto host = url.host();
    if (!host) return std::nullopt;
    const auto name = text::lowercasedRoot(*host);
    if (name == "settings") return VelloqDeepLink{ReadSettings{callback}};
    if (name == "set") {
        std::map<std::string, std::string> values;
        for (const auto& item : items) {
            if (!item.value || item.name.empty() || isCallbackItem(item.name)) continue;
            values[item.name] = *item.value;
        }
        if (values.empty()) return std::nullopt;
        return VelloqDeepLink{WriteSettings{std::move(values), callback}};
    }
    if (name == "command") {
        const auto command = fromRaw<IntegrationCommand>(text::lowercasedRoot(trimmedSlashes(url.path())));
        if (!command) return std::nullopt;
        return VelloqDeepLink{Command{*command, callback}};
    }
    return std::nullopt;
}

}  // namespace core
