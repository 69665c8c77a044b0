#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace core {

/// The built-in list of applications whose selections are never watched.
class AppFilter {
public:
    AppFilter() = delete;

    /// Only a trailing ".*" is a wildcard (the base itself or the base, ".", and more); every
    /// other pattern, a trailing "*" included, is compared literally and case-sensitively.
    static constexpr std::array<std::string_view, 22> excludedBundleIDPatterns = {
        "com.adobe.*",
        "com.adobe.aerendercore",
        "com.amazon.Kindle",
        "com.apple.CharacterPaletteIM",
        "com.apple.dock",
        "com.apple.iphonesimulator",
        "com.apple.systemuiserver",
        "com.blizzard.*",
        "com.codeweavers.*",
        "com.collectorz.*",
        "com.marwenhale.quorin.action*",
        "com.oracle.SQLDeveloper",
        "com.parallels.*",
        "com.pilotmoon.popclip",
        "com.pixelmatorteam.*",
        "com.revolversoftware.office",
        "com.screencastomatic.app",
        "com.unity3d.*",
        "com.vmware.*",
        "net.java.openjdk.cmd",
        "org.keepassx.keepassx",
        "com.edovia.screens.*",
    };

    static bool isExcluded(std::string_view bundleID);
};

/// Known web browsers, by exact application id.
class BrowserDetector {
public:
    BrowserDetector() = delete;

    static constexpr std::array<std::string_view, 35> knownBrowserBundleIDs = {
        "com.apple.Safari",
        "com.apple.SafariTechnologyPreview",
        "com.google.Chrome",
        "com.google.Chrome.beta",
        "com.google.Chrome.dev",
        "com.google.Chrome.canary",
        "org.chromium.Chromium",
        "com.brave.Browser",
        "com.brave.Browser.beta",
        "com.brave.Browser.nightly",
        "com.brave.Browser.dev",
        "company.thebrowser.Browser",
        "company.thebrowser.dia",
        "com.microsoft.edgemac",
        "com.microsoft.edgemac.Beta",
        "com.microsoft.edgemac.Dev",
        "com.microsoft.edgemac.Canary",
        "org.mozilla.firefox",
        "org.mozilla.firefoxdeveloperedition",
        "org.mozilla.nightly",
        "com.kagi.kagimacOS",
        "app.zen-browser.zen",
        "com.operasoftware.Opera",
        "com.operasoftware.OperaNext",
        "com.operasoftware.OperaDeveloper",
        "com.operasoftware.OperaGX",
        "com.vivaldi.Vivaldi",
        "com.duckduckgo.macos.browser",
        "org.torproject.torbrowser",
        "net.imput.SigmaOS",
        "org.waterfoxproject.waterfox",
        "io.gitlab.librewolf-community.librewolf",
        "net.mullvad.mullvadbrowser",
        "one.ablaze.floorp",
        "com.ghostery.dawn",
    };

    /// Trims white space first; absent or blank is no browser. No prefix rule.
    static bool isBrowser(const std::optional<std::string>& bundleIdentifier);
};

}  // namespace core
