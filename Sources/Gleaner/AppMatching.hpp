#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace gleaner {

/// What the library knows of other applications, by application id: groups of ids and
/// patterns and predicates over them. The groups it shares with Core's built-in rules are
/// Core's lists, so both name the same applications. Matching is case-sensitive.
class AppMatching {
public:
    AppMatching() = delete;

    /// "*" matches all; a trailing ".*" matches its base and the base followed by "." and more;
    /// any other trailing "*" is a prefix; anything else must be identical.
    static bool matches(std::string_view pattern, std::string_view bundleID);
    /// Tries the patterns in order; an empty list answers false.
    static bool matchesAny(const std::vector<std::string>& patterns, std::string_view bundleID);

    static const std::vector<std::string>& safariGroup();
    static const std::vector<std::string>& chromiumGroup();
    static const std::vector<std::string>& firefoxGroup();
    static const std::vector<std::string>& arcGroup();
    /// The four browser groups above, in that order.
    static const std::vector<std::string>& browserPatterns();
    /// Applications whose windows are served by several processes (Electron and the like).
    static const std::vector<std::string>& electronGroup();
    /// Matched exactly.
    static const std::vector<std::string>& microsoftOfficeGroup();
    static const std::vector<std::string>& nativeApps();
    static const std::set<std::string>& strictlyNativeApps();
    static const std::set<std::string>& richDocumentApps();
    /// Terminals and Emacs: a synthetic copy chord interrupts or prefixes there.
    static const std::vector<std::string>& terminalGroup();

    /// Each answers false for a missing id. Browsers are Core's `BrowserDetector`'s.
    static bool isBrowser(const std::optional<std::string>& bundleID);
    static bool isMultiProcess(const std::optional<std::string>& bundleID);
    static bool isMicrosoftOffice(const std::optional<std::string>& bundleID);
    static bool isStrictlyNative(const std::optional<std::string>& bundleID);
    static bool isRichDocumentApp(const std::optional<std::string>& bundleID);
    static bool isTerminal(const std::optional<std::string>& bundleID);
    /// Applications whose PRIMARY lags their keyboard selections (LibreOffice serves the
    /// selection of the key before for seconds): a fresh ownership there is not the selection.
    static bool isPrimaryBehindKeys(const std::optional<std::string>& bundleID);

    /// Clipboard managers, by executable name: they take the clipboard over after other writers.
    static const std::set<std::string>& clipboardManagers();
    static bool isClipboardManager(std::string_view processName);
};

}  // namespace gleaner
