/*
 * Answers which family an application id belongs to. Most shared groups are passed straight
 * through from Core, while the Electron, document and clipboard manager lists are kept here. Two
 * kinds of lookup sit side by side: pattern matching, where a trailing "*" has meaning, and exact
 * comparison, where it would be an ordinary character. Check which one a predicate uses before
 * adding an entry to its list.
 */
#include "Gleaner/AppMatching.hpp"

#include <algorithm>

#include "Core/Rules/DefaultAppRules.hpp"
#include "Core/Selection/AppFilter.hpp"

namespace gleaner {

namespace rules = core::DefaultAppRules;

bool AppMatching::matches(std::string_view pattern, std::string_view bundleID) {
    return rules::matches(pattern, bundleID);
}

bool AppMatching::matchesAny(const std::vector<std::string>& patterns, std::string_view bundleID) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& pattern) { return matches(pattern, bundleID); });
}

const std::vector<std::string>& AppMatching::safariGroup() { return rules::safariGroup(); }
const std::vector<std::string>& AppMatching::chromiumGroup() { return rules::chromiumGroup(); }
const std::vector<std::string>& AppMatching::firefoxGroup() { return rules::firefoxGroup(); }
const std::vector<std::string>& AppMatching::arcGroup() { return rules::arcGroup(); }
const std::vector<std::string>& AppMatching::microsoftOfficeGroup() { return rules::microsoftOfficeGroup(); }
const std::vector<std::string>& AppMatching::nativeApps() { return rules::nativeApps(); }
// Core calls this list terminalApps; the entries are the same.
const std::vector<std::string>& AppMatching::terminalGroup() { return rules::terminalApps(); }

const std::vector<std::string>& AppMatching::browserPatterns() {
    // Joined once, on first use, and then shared by reference; the initialisation of a local
    // static is thread-safe. The loop takes the groups' addresses, which avoids copying each list
    // before its entries are appended.
    static const std::vector<std::string> patterns = [] {
        std::vector<std::string> list;
        for (const auto* group : {&safariGroup(), &chromiumGroup(), &firefoxGroup(), &arcGroup()}) {
            list.insert(list.end(), group->begin(), group->end());
        }
        return list;
    }();
    return patterns;
}

const std::vector<std::string>& AppMatching::electronGroup() {
    // The form of the ending matters. "com.cursor.*" takes "com.cursor" and "com.cursor.app" but
    // not "com.cursorx", whereas "discord*" takes anything that begins so, such as
    // "discord-canary". Short Linux ids like "code" carry no star, because a prefix would also
    // take unrelated names such as "codeblocks".
    static const std::vector<std::string> group{
        "com.microsoft.VSCode", "com.microsoft.VSCodeInsiders", "com.vscodium", "com.visualstudio.code.oss",
        "com.cursor.*", "com.exafunction.windsurf", "com.codeium.windsurf", "cn.trae.app", "com.byteplus.trae",
        "md.obsidian", "notion.id", "com.tinyspeck.slackmacgap", "com.hnc.Discord*", "com.linear*",
        "com.figma.Desktop", "com.postmanlabs.mac", "com.github.GitHubClient", "org.whispersystems.signal-desktop",
        "com.mattermost.Mattermost", "com.todesktop.*", "net.whatsapp.WhatsApp*", "com.spotify.client",
        "com.microsoft.teams*", "com.insomnia.app", "com.tencent.xinWeChat*", "com.tencent.WeChat*",
        // The same applications on Linux: desktop-entry and Flatpak ids.
        "code", "code-insiders", "code-oss", "codium", "com.visualstudio.code", "com.vscodium.codium", "cursor",
        "windsurf", "obsidian", "md.obsidian.Obsidian", "slack", "com.slack.Slack", "discord*",
        "com.discordapp.Discord*", "postman", "com.getpostman.Postman", "github-desktop",
        "io.github.shiftey.Desktop", "signal-desktop", "org.signal.Signal", "mattermost-desktop",
        "com.mattermost.Desktop", "spotify", "com.spotify.Client", "insomnia", "rest.insomnia.Insomnia"};
    return group;
}

const std::set<std::string>& AppMatching::strictlyNativeApps() {
    // A set copy of the native list for exact lookup; a wildcard entry would not act as a pattern
    // here.
    static const std::set<std::string> set(nativeApps().begin(), nativeApps().end());
    return set;
}

const std::set<std::string>& AppMatching::richDocumentApps() {
    static const std::set<std::string> set{"com.apple.Notes",        "com.apple.TextEdit",
                                           "com.apple.iWork.Pages",  "com.apple.iWork.Numbers",
                                           "com.apple.iWork.Keynote", "com.apple.mail"};
    return set;
}

bool AppMatching::isBrowser(const std::optional<std::string>& bundleID) {
    // The optional goes to Core as it is; the predicates below test for a missing id themselves.
    return core::BrowserDetector::isBrowser(bundleID);
}

bool AppMatching::isMultiProcess(const std::optional<std::string>& bundleID) {
    // The presence test must come first, since it guards the dereference at the end.
    return bundleID && (isBrowser(bundleID) || matchesAny(electronGroup(), *bundleID));
}

bool AppMatching::isMicrosoftOffice(const std::optional<std::string>& bundleID) {
    const auto& group = microsoftOfficeGroup();
    // Compares whole ids rather than patterns, so a longer id that merely starts with a listed one
    // does not count.
    return bundleID && std::find(group.begin(), group.end(), *bundleID) != group.end();
}

bool AppMatching::isStrictlyNative(const std::optional<std::string>& bundleID) {
    return bundleID && strictlyNativeApps().contains(*bundleID);
}

bool AppMatching::isRichDocumentApp(const std::optional<std::string>& bundleID) {
    return bundleID && richDocumentApps().contains(*bundleID);
}

bool AppMatching::isTerminal(const std::optional<std::string>& bundleID) {
    return bundleID && matchesAny(terminalGroup(), *bundleID);
}

bool AppMatching::isPrimaryBehindKeys(const std::optional<std::string>& bundleID) {
    // Desktop ids, window classes and the executable's name of every LibreOffice build.
    static const std::vector<std::string> patterns{"libreoffice*", "org.libreoffice.*", "soffice*"};
    return bundleID && matchesAny(patterns, *bundleID);
}

const std::set<std::string>& AppMatching::clipboardManagers() {
    // These are process names, not application ids, and are compared with case, which is why both
    // "copyq" and "CopyQ" are listed.
    static const std::set<std::string> names{"parcellite", "clipit", "diodon", "copyq", "gpaste-daemon",
                                             "klipper", "plasmashell", "xfce4-clipman", "qlipper", "greenclip",
                                             "clipmenud", "gsd-clipboard", "CopyQ"};
    return names;
}

bool AppMatching::isClipboardManager(std::string_view processName) {
    // The set compares std::string keys, so the view is copied into one for the lookup.
    return clipboardManagers().contains(std::string(processName));
}

}  // namespace gleaner
