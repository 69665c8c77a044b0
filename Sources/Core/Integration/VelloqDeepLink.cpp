/*
 * Turns a link into one of three requests: read settings, write settings or run a command. Parsing
 * checks the scheme and the size bounds first, then splits the query, picks a callback and finally
 * branches on the host. Callback texts pass through one filter, which drops those that are not
 * URLs or whose scheme is on the deny list. Dropping a callback does not reject the request. The
 * only state is the deny list, built once and then only read.
 */
#include "Core/Integration/VelloqDeepLink.hpp"

#include <algorithm>
#include <vector>

#include "Core/System/Text.hpp"

namespace core {

namespace {

// The value of the first item with this name (case-insensitive); the outer optional says
// whether such an item exists, the inner one whether it has a value.
std::optional<std::optional<std::string>> firstItem(const std::vector<URLQueryItem>& items,
                                                    std::string_view name) {
    for (const auto& item : items) {
        // The search stops at the first match even when that item has no value, so a later
        // duplicate is not considered.
        if (text::equalsIgnoringCase(item.name, name)) return item.value;
    }
    return std::nullopt;
}

std::optional<std::string> valueOf(const std::vector<URLQueryItem>& items, std::string_view name) {
    auto item = firstItem(items, name);
    // Flattens the two levels: a missing item and an item without a value both come back as
    // nothing. An item with an empty value still gives an empty string.
    return item ? *item : std::nullopt;
}

bool isCallbackItem(std::string_view name) {
    // These names are kept out of the settings that a "set" link writes. A new callback item has
    // to be listed here too, or its URL would be taken as a setting's value.
    for (auto reserved : {VelloqDeepLink::callbackQueryItem, VelloqDeepLink::callbackAliasQueryItem,
                          VelloqDeepLink::errorCallbackQueryItem, VelloqDeepLink::cancelCallbackQueryItem}) {
        if (text::equalsIgnoringCase(name, reserved)) return true;
    }
    return false;
}

// Strips slashes at both ends only: "/pause/" becomes "pause", while "/a/b/" becomes "a/b" with
// its inner slash kept.
std::string trimmedSlashes(std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    return std::string(path);
}

}  // namespace

const std::set<std::string>& VelloqDeepLink::deniedCallbackSchemes() {
    // Built on the first call and shared afterwards; the language makes this initialisation
    // thread-safe. Lookups are exact, so an entry must be in lower case to match a lower-case
    // scheme. With this application's own scheme listed, a reply cannot be addressed back to it as
    // a new link.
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
                                               "magnet",
                                               // Locations a file manager opens (GVFS and KIO):
                                               // local files, archives, devices, elevated
                                               // access and remote shares.
                                               "admin",
                                               "afc",
                                               "applications",
                                               "archive",
                                               "audiocd",
                                               "bluetooth",
                                               "burn",
                                               "camera",
                                               "cdda",
                                               "computer",
                                               "desktop",
                                               "dns-sd",
                                               "fish",
                                               "fonts",
                                               "gdrive",
                                               "google-drive",
                                               "gphoto2",
                                               "kdeconnect",
                                               "locate",
                                               "mtp",
                                               "nfs4",
                                               "obex",
                                               "remote",
                                               "root",
                                               "search",
                                               "settings",
                                               "smb2",
                                               "tar",
                                               "thumbnail",
                                               "webdav",
                                               "webdavs",
                                               "x-nautilus-desktop",
                                               "x-nautilus-search",
                                               "zip"};
    return schemes;
}

bool VelloqDeepLink::isDeniedCallbackScheme(std::string_view lowercasedScheme) {
    const auto& denied = deniedCallbackSchemes();
    // The whole scheme is looked up first, which finds listed compounds such as "svn+ssh" at once.
    // The set's default ordering takes std::string keys, hence the conversion.
    if (denied.contains(std::string(lowercasedScheme))) return true;
    // A transport named inside a compound scheme ("git+ssh", "svn+https") is that transport.
    std::size_t start = 0;
    // Walks the parts between plus signs. For "foo+ssh" the first pass tests "foo" (0 to 3), the
    // second starts at 4 and tests "ssh", which is denied.
    while (start <= lowercasedScheme.size()) {
        auto end = lowercasedScheme.find('+', start);
        if (end == std::string_view::npos) end = lowercasedScheme.size();
        // False only when the single part is the whole scheme, which was already looked up above.
        if (end != lowercasedScheme.size() || start != 0) {
            if (denied.contains(std::string(lowercasedScheme.substr(start, end - start)))) return true;
        }
        // After the last part end equals the size, so start passes it and the loop ends. The <= in
        // the condition admits an empty part after a trailing plus, which matches no entry.
        start = end + 1;
    }
    return false;
}

std::optional<URL> VelloqDeepLink::sanitizedCallback(const std::optional<std::string>& text) {
    // Absent and empty text are turned away before any URL parsing.
    if (!text || text->empty()) return std::nullopt;
    auto url = URL::parse(*text);
    if (!url) return std::nullopt;
    const auto urlScheme = url->scheme();
    // The deny list compares in lower case, so this check relies on the URL giving its scheme that
    // way. A URL without a scheme is refused, as there would be nothing to check against the list.
    if (urlScheme.empty() || isDeniedCallbackScheme(urlScheme)) return std::nullopt;
    return url;
}

std::pair<std::optional<URL>, std::optional<URL>> VelloqDeepLink::errorAndCancelTargets(const URL& url) {
    const auto items = url.queryItems();
    // Each target is filtered separately, so a refused "x-error" leaves a good "x-cancel" in
    // place, and the other way round.
    return {sanitizedCallback(valueOf(items, errorCallbackQueryItem)),
            sanitizedCallback(valueOf(items, cancelCallbackQueryItem))};
}

std::optional<std::string> VelloqDeepLink::boundsRefusal(std::string_view linkText) {
    // Comparing the size comes first because it costs nothing, and it limits how much text the
    // scans below can cover. A link of exactly maxLinkLength is still accepted.
    if (linkText.size() > maxLinkLength) {
        return "The link is longer than the limit of " + std::to_string(maxLinkLength) + " characters.";
    }
    // Without a question mark find returns npos, and substr would throw for a start past the end;
    // std::min turns that into an empty query.
    auto query = linkText.substr(std::min(linkText.find('?'), linkText.size()));
    // Cuts off the fragment, so its ampersands are not counted. When there is no '#', npos as the
    // length keeps the whole query.
    query = query.substr(0, query.find('#'));
    // Items are counted from the separators without splitting or allocating. "?a=1&b=2" has one
    // ampersand and counts as 2; empty stretches between ampersands count as well.
    const auto items = query.empty() ? 0 : 1 + static_cast<std::size_t>(std::count(query.begin(), query.end(), '&'));
    if (items > maxQueryItems) {
        return "The link has more than the limit of " + std::to_string(maxQueryItems) + " parameters.";
    }
    return std::nullopt;
}

std::optional<VelloqDeepLink> VelloqDeepLink::parse(const URL& url) {
    if (url.scheme() != scheme) return std::nullopt;
    // Must come before queryItems, so that an oversized query is never split into a list.
    if (boundsRefusal(url.string())) return std::nullopt;
    const auto items = url.queryItems();

    // An empty "callback" is still the callback (and refused); only a missing one or one
    // without a value defers to "x-success".
    auto callbackText = valueOf(items, callbackQueryItem);
    if (!callbackText) callbackText = valueOf(items, callbackAliasQueryItem);
    // An empty result here does not end the parse; the request is built without a callback.
    const auto callback = sanitizedCallback(callbackText);

    const auto host = url.host();
    if (!host) return std::nullopt;
    // The host picks the kind of request and is compared in lower case, so "Settings" and
    // "settings" are the same.
    const auto name = text::lowercasedRoot(*host);
    if (name == "settings") return VelloqDeepLink{ReadSettings{callback}};
    if (name == "set") {
        std::map<std::string, std::string> values;
        for (const auto& item : items) {
            // Items without a value are ignored, but one with an empty value is kept and proposes
            // an empty string. Callback items are left out here since they were read above.
            if (!item.value || item.name.empty() || isCallbackItem(item.name)) continue;
            // When a name occurs twice the last value wins, unlike callback items, where the first
            // one counts. Names differing only in case remain separate entries.
            values[item.name] = *item.value;
        }
        // A link carrying nothing but callbacks proposes no change and is therefore not a request.
        if (values.empty()) return std::nullopt;
        return VelloqDeepLink{WriteSettings{std::move(values), callback}};
    }
    if (name == "command") {
        // Slashes around the path and its letter case do not matter: "/Pause/" is looked up as
        // "pause". Text that names no command makes the whole link invalid.
        const auto command = fromRaw<IntegrationCommand>(text::lowercasedRoot(trimmedSlashes(url.path())));
        if (!command) return std::nullopt;
        return VelloqDeepLink{Command{*command, callback}};
    }
    return std::nullopt;
}

}  // namespace core
