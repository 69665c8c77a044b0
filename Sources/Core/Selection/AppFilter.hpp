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
    static constexpr std::array<std::string_view, 95> excludedBundleIDPatterns = {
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
        // Linux application ids (desktop-entry ids, Flatpak ids and the WM_CLASS classes of
        // windows started without an entry): password managers and secret prompts, polkit
        // agents, screen lockers, panels and docks, virtual machines and the other kinds above.
        "org.keepassxc.KeePassXC",
        "keepassxc",
        "KeePassXC",
        "keepassx",
        "Keepassx",
        "bitwarden",
        "Bitwarden",
        "com.bitwarden.desktop",
        "1password",
        "1Password",
        "keepass2",
        "KeePass2",
        "org.gnome.World.Secrets",
        "org.gnome.PasswordSafe",
        "gnome-passwordsafe",
        "secrets",
        "qtpass",
        "QtPass",
        "org.qtpass.QtPass",
        "enpass",
        "Enpass",
        "proton-pass",
        "Proton Pass",
        "me.proton.Pass",
        "org.gnome.seahorse.Application",
        "seahorse",
        "Seahorse",
        "org.kde.kwalletmanager5",
        "kwalletmanager5",
        "gcr-prompter",
        "Gcr-prompter",
        "pinentry-gtk-2",
        "pinentry-gnome3",
        "pinentry-qt",
        "ssh-askpass",
        "ksshaskpass",
        "polkit-gnome-authentication-agent-1",
        "Polkit-gnome-authentication-agent-1",
        "org.kde.polkit-kde-authentication-agent-1",
        "polkit-kde-authentication-agent-1",
        "polkit-mate-authentication-agent-1",
        "Polkit-mate-authentication-agent-1",
        "lxpolkit",
        "Lxpolkit",
        "xfce-polkit",
        "xscreensaver",
        "XScreenSaver",
        "light-locker",
        "i3lock",
        "xsecurelock",
        "slock",
        "xlock",
        "gnome-screensaver",
        "cinnamon-screensaver",
        "mate-screensaver",
        "xfce4-screensaver",
        "kscreenlocker_greet",
        "gnome-shell",
        "org.gnome.Shell",
        "plasmashell",
        "org.kde.plasmashell",
        "xfce4-panel",
        "Xfce4-panel",
        "plank",
        "Plank",
        "vmware",
        "vmware-workstation",
        "vmplayer",
        "Vmware",
        "Vmplayer",
        "unityhub",
        "Unity",
        "sqldeveloper",
    };

    static bool isExcluded(std::string_view bundleID);
};

/// Known web browsers, by exact application id (the source platform's and this one's).
class BrowserDetector {
public:
    BrowserDetector() = delete;

    static constexpr std::array<std::string_view, 71> knownBrowserBundleIDs = {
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
        // The same browsers on Linux: desktop-entry and Flatpak ids.
        "firefox",
        "firefox-esr",
        "firefox-devedition",
        "firefox-nightly",
        "chromium",
        "chromium-browser",
        "google-chrome",
        "google-chrome-beta",
        "google-chrome-unstable",
        "brave-browser",
        "brave-browser-beta",
        "brave-browser-nightly",
        "microsoft-edge",
        "microsoft-edge-beta",
        "microsoft-edge-dev",
        "com.microsoft.Edge",
        "vivaldi-stable",
        "vivaldi-snapshot",
        "opera",
        "com.opera.Opera",
        "librewolf",
        "io.gitlab.librewolf-community",
        "waterfox",
        "torbrowser",
        "org.torproject.torbrowser-launcher",
        "mullvad-browser",
        "net.mullvad.MullvadBrowser",
        "floorp",
        "app.zen_browser.zen",
        "org.gnome.Epiphany",
        "epiphany",
        "org.kde.falkon",
        "falkon",
        // A window without a desktop entry is named by its WM_CLASS class, lower-cased.
        "tor browser",
        "mullvad browser",
        "zen",
    };

    /// Trims white space first; absent or blank is no browser. No prefix rule. The one test of
    /// browsers: desktop-entry ids, Flatpak ids and the WM_CLASS names windows fall back to.
    static bool isBrowser(const std::optional<std::string>& bundleIdentifier);
};

}  // namespace core
