/*
 * Supplies the built-in application rules and the test that compares an application id with a
 * pattern. Each group function returns a shared list of patterns, and `catalog` turns groups into
 * nine rules that set a retrieval mode, a paste ban or both. The order of those rules carries
 * meaning: a later rule overrides what an earlier one set, and a setting it leaves absent is
 * inherited. An id may therefore appear in several groups, and its final settings depend on the
 * position of each. The lists are constant once built.
 */
#include "Core/Rules/DefaultAppRules.hpp"

#include "Core/System/Text.hpp"

namespace core::DefaultAppRules {

// Holds exact ids only, so every variant needs an entry of its own: "com.apple.Safari" does not
// cover "com.apple.SafariTechnologyPreview", although the one begins with the other.
const std::vector<std::string>& safariGroup() {
    // Built on the first call; C++ guarantees that this happens once even when several threads
    // arrive together. The returned reference stays valid until static objects are destroyed at
    // exit, so callers need no copy. The other lists follow the same pattern.
    static const std::vector<std::string> group{"com.apple.Safari", "com.apple.SafariTechnologyPreview",
                                                "com.kagi.kagimacOS"};
    return group;
}

// Mixes families and exact ids. "com.google.Chrome.*" covers "com.google.Chrome" itself as well as
// "com.google.Chrome.beta", since the wildcard is set off by a dot. The Linux desktop ids join the
// release channel with a hyphen instead, which that form does not reach, so "google-chrome" and
// "google-chrome-beta" are separate entries.
const std::vector<std::string>& chromiumGroup() {
    // Letter case counts in every entry. "com.microsoft.edgemac.*" says nothing about
    // "com.microsoft.Edge", so both are present, and an entry in the wrong case would simply never
    // match.
    static const std::vector<std::string> group{"com.google.Chrome.*",
                                                "org.chromium.*",
                                                "com.brave.Browser.*",
                                                "com.microsoft.edgemac.*",
                                                "com.pushplaylabs.sidekick",
                                                "com.vivaldi.Vivaldi.*",
                                                "com.operasoftware.Opera",
                                                "com.operasoftware.OperaNext",
                                                "com.operasoftware.OperaDeveloper",
                                                "com.operasoftware.OperaGX",
                                                "com.sigmaos.sigmaos.macos",
                                                "com.quark.desktop",
                                                "net.imput.helium",
                                                "ai.perplexity.comet",
                                                "com.openai.atlas",
                                                "org.ecosia.browser",
                                                // The same browsers on Linux: desktop-entry and Flatpak ids.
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
                                                "com.opera.Opera"};
    return group;
}

// Matching folds neither punctuation nor case, which is why "app.zen-browser.zen" and
// "app.zen_browser.zen" both appear though they differ in one character. Likewise "firefox" is an
// exact entry and does not include "firefox-esr". A new variant that is not added here gets no
// web-area mode from this group.
const std::vector<std::string>& firefoxGroup() {
    static const std::vector<std::string> group{
        "org.mozilla.firefox",   "org.mozilla.firefoxdeveloperedition",
        "org.mozilla.nightly",   "net.waterfox.waterfox",
        "org.mozilla.librewolf", "app.zen-browser.zen",
        // The same browsers on Linux: desktop-entry and Flatpak ids.
        "firefox", "firefox-esr", "firefox-devedition", "firefox-nightly", "librewolf",
        "io.gitlab.librewolf-community", "waterfox", "app.zen_browser.zen"};
    return group;
}

// A list even with a single pattern, so that `catalog` can treat it like the other groups. The
// pattern takes "company.thebrowser" and whatever follows it after a dot, such as
// "company.thebrowser.Browser", but not "company.thebrowserx".
const std::vector<std::string>& arcGroup() {
    static const std::vector<std::string> group{"company.thebrowser.*"};
    return group;
}

// `catalog` makes no rule from this group, so an id added here receives no retrieval mode from the
// built-in rules. Code that wants to treat these applications specially has to ask for the group
// itself.
const std::vector<std::string>& microsoftOfficeGroup() {
    static const std::vector<std::string> group{"com.microsoft.Word", "com.microsoft.Excel",
                                                "com.microsoft.Powerpoint"};
    return group;
}

// These ids get the text-control mode from the first rule of the catalog, the one with the lowest
// precedence. An id that is also added to a later mode group would take the later mode, so moving
// an application means removing it here only for clarity, not for effect.
const std::vector<std::string>& nativeApps() {
    static const std::vector<std::string> group{"com.apple.TextEdit",
                                                "com.apple.mail",
                                                "com.apple.finder",
                                                "com.apple.iWork.Pages",
                                                "com.apple.iWork.Numbers",
                                                "com.apple.iWork.Keynote",
                                                "com.apple.MobileSMS",
                                                "com.apple.reminders",
                                                "com.apple.Preview",
                                                "com.apple.calculator",
                                                "com.apple.systempreferences",
                                                "com.apple.SystemSettings"};
    return group;
}

// Membership decides only how the selection is read; it neither allows nor forbids pasting. A
// terminal added here therefore also needs an entry in `denyPasteApps` or `terminalApps` if
// nothing may be pasted into it.
const std::vector<std::string>& keyboardCopyApps() {
    // All three forms of pattern occur here, and the separator in the id decides which one fits.
    // "code" is exact and does not reach "code-oss". "com.jetbrains.*" needs a dot after the base.
    // "jetbrains-*" is a plain prefix, because those ids continue after a hyphen: "jetbrains-idea"
    // matches and "jetbrains" alone does not.
    static const std::vector<std::string> group{"com.apple.Terminal",
                                                "com.googlecode.iterm2",
                                                "com.mitchellh.ghostty",
                                                "com.microsoft.VSCode",
                                                "com.microsoft.VSCodeInsiders",
                                                "com.vscodium",
                                                "com.visualstudio.code.oss",
                                                "com.todesktop.230313mzl4w4u92",
                                                "com.cursor.*",
                                                "com.exafunction.windsurf",
                                                "com.codeium.windsurf",
                                                "cn.trae.app",
                                                "com.byteplus.trae",
                                                "dev.zed.*",
                                                "com.sublimetext.*",
                                                "com.sublimemerge",
                                                "com.github.atom",
                                                "com.panic.Nova",
                                                "com.barebones.bbedit",
                                                "com.macromates.TextMate",
                                                "com.coteditor.CotEditor",
                                                "org.vim.MacVim",
                                                "neovide",
                                                "com.jetbrains.*",
                                                "com.google.android.studio",
                                                "com.rstudio.positron",
                                                "com.apple.Notes",
                                                "notion.id",
                                                "md.obsidian",
                                                "net.shinyfrog.bear",
                                                "com.lukilabs.lukiapp",
                                                "com.craft.Craft",
                                                "com.logseq.app",
                                                "io.anytype.anytype",
                                                "io.capacities.app",
                                                "com.upnote.app",
                                                "com.upnote",
                                                "abnerworks.Typora",
                                                "net.cozic.joplin-desktop",
                                                "com.supernotes.app",
                                                "app.supernotes",
                                                "com.roamresearch.desktop",
                                                "com.evernote.Evernote",
                                                "com.apple.iBooksX",
                                                "com.apple.iBooks",
                                                "com.tinyspeck.slackmacgap",
                                                "com.hnc.Discord",
                                                "com.hnc.DiscordCanary",
                                                "com.hnc.DiscordPTB",
                                                "ru.keepcoder.Telegram",
                                                "com.tdesktop.Telegram",
                                                "org.whispersystems.signal-desktop",
                                                "net.whatsapp.WhatsApp*",
                                                "com.tencent.xinWeChat*",
                                                "com.tencent.WeChat*",
                                                "com.microsoft.teams",
                                                "com.microsoft.teams2",
                                                "us.zoom.xos",
                                                "com.mattermost.Mattermost",
                                                "Mattermost.Desktop",
                                                "im.riot.app",
                                                "com.linear",
                                                "com.linear.Linear",
                                                "com.postmanlabs.mac",
                                                "com.insomnia.app",
                                                "com.1password.1password",
                                                "com.spotify.client",
                                                // The same applications on Linux: desktop-entry and Flatpak ids.
                                                "code",
                                                "code-insiders",
                                                "code-oss",
                                                "codium",
                                                "com.visualstudio.code",
                                                "com.vscodium.codium",
                                                "cursor",
                                                "windsurf",
                                                "sublime_text",
                                                "sublime_merge",
                                                "jetbrains-*",
                                                "android-studio",
                                                "obsidian",
                                                "md.obsidian.Obsidian",
                                                "logseq",
                                                "com.logseq.Logseq",
                                                "anytype",
                                                "typora",
                                                "io.typora.Typora",
                                                "joplin",
                                                "net.cozic.joplin_desktop",
                                                "slack",
                                                "com.slack.Slack",
                                                "discord",
                                                "discord-canary",
                                                "discord-ptb",
                                                "com.discordapp.Discord",
                                                "com.discordapp.DiscordCanary",
                                                "org.telegram.desktop",
                                                "signal-desktop",
                                                "org.signal.Signal",
                                                "Zoom",
                                                "us.zoom.Zoom",
                                                "mattermost-desktop",
                                                "com.mattermost.Desktop",
                                                "element-desktop",
                                                "im.riot.Riot",
                                                "postman",
                                                "com.getpostman.Postman",
                                                "insomnia",
                                                "rest.insomnia.Insomnia",
                                                "1password",
                                                "spotify",
                                                "com.spotify.Client"};
    return group;
}

namespace {
// The terminals that read their selection through the Copy menu item; the deny-paste list is
// these plus the three keyboard-copy terminals in front.
const std::vector<std::string>& menuCopyTerminals() {
    // An id added here gets two effects at once, the menu-copy mode and the paste ban, because
    // both public lists are made from this one. "com.panic.Prompt" and "com.panic.Prompt3" are
    // separate exact entries, since the first does not cover the second. "net.kovidgoyal.kitty"
    // and "cool-retro-term" occur in `terminalApps` too; that rule sets the same mode and the same
    // ban, so the overlap changes nothing.
    static const std::vector<std::string> group{"org.alacritty",
                                                "net.kovidgoyal.kitty",
                                                "co.zeit.hyper",
                                                "dev.warp.*",
                                                "com.github.wez.wezterm",
                                                "org.tabby",
                                                "com.raphaelamorim.rio",
                                                "com.waveterm.terminal",
                                                "org.contour-terminal.contour",
                                                "com.github.swordfeng.cool-retro-term",
                                                "cool-retro-term",
                                                "org.qtermy",
                                                "com.termius.*",
                                                "com.crystallogic.termius",
                                                "io.coressh.shell",
                                                "com.panic.Prompt",
                                                "com.panic.Prompt3",
                                                "com.lemonmojo.RoyalTSX.*",
                                                "com.vandyke.SecureCRT",
                                                "com.emtec.*",
                                                "com.decentsockets.Serial",
                                                "org.xquartz.*",
                                                "org.macosforge.xquartz.X11",
                                                "com.carnationsoftware.macwise",
                                                "com.subsquid.extraterm",
                                                "extraterm"};
    return group;
}
}  // namespace

// Returns the very list that `denyPasteApps` copies from. An application that should be read
// through the menu but still accept pastes cannot simply be added to it.
const std::vector<std::string>& menuCopyApps() { return menuCopyTerminals(); }

const std::vector<std::string>& denyPasteApps() {
    // The lambda runs once, during the initialization of the static, because the list is put
    // together from another list and cannot be written as one initializer. Later calls return the
    // finished vector.
    static const std::vector<std::string> group = [] {
        // These three repeat ids from `keyboardCopyApps` and cannot come from the shared terminal
        // list, which would give them the menu-copy mode as well. When one of them changes in
        // either place, the other has to follow.
        std::vector<std::string> list{"com.apple.Terminal", "com.googlecode.iterm2", "com.mitchellh.ghostty"};
        // Both calls return the same static vector, so the two iterators form a valid range; a
        // function returning by value would break this. The result has 3 + 26 = 29 patterns.
        list.insert(list.end(), menuCopyTerminals().begin(), menuCopyTerminals().end());
        return list;
    }();
    return group;
}

// Names the same terminal in several spellings because an id may come from a desktop entry, a
// window class or a program, and comparison is case-sensitive: "xterm", "XTerm" and "debian-xterm"
// are three different ids. Short names such as "st" have to stay exact, as "st*" would also take
// in "sticky". A terminal absent from this list is left with whatever the earlier rules give it,
// possibly a mode that sends a key chord.
const std::vector<std::string>& terminalApps() {
    // Desktop-entry ids and, for terminals often started without one, WM_CLASS classes.
    static const std::vector<std::string> group{"org.gnome.Terminal",
                                                "Gnome-terminal",
                                                "org.gnome.Console",
                                                "kgx",
                                                "org.gnome.Ptyxis",
                                                "org.kde.konsole",
                                                "konsole",
                                                "org.kde.yakuake",
                                                "xfce4-terminal",
                                                "Xfce4-terminal",
                                                "xterm",
                                                "debian-xterm",
                                                "XTerm",
                                                "uxterm",
                                                "debian-uxterm",
                                                "UXTerm",
                                                "urxvt",
                                                "rxvt-unicode",
                                                "URxvt",
                                                "Alacritty",
                                                "alacritty",
                                                "kitty",
                                                "foot",
                                                "footclient",
                                                "org.codeberg.dnkl.foot",
                                                "com.gexperts.Tilix",
                                                "Tilix",
                                                "terminator",
                                                "Terminator",
                                                "st",
                                                "st-256color",
                                                "org.wezfurlong.wezterm",
                                                "com.mitchellh.ghostty",
                                                "lxterminal",
                                                "Lxterminal",
                                                "qterminal",
                                                "mate-terminal",
                                                "Mate-terminal",
                                                "terminology",
                                                "sakura",
                                                "guake",
                                                "Guake",
                                                "tilda",
                                                "com.raggesilver.BlackBox",
                                                // More terminal emulators Debian ships, by desktop id,
                                                // WM_CLASS instance and class (a window without a desktop
                                                // entry is named by its class in lower case) and program.
                                                "gnome-terminal",
                                                "gnome-terminal-server",
                                                "yakuake",
                                                "tilix",
                                                "QTerminal",
                                                "org.lxqt.QTerminal",
                                                "roxterm",
                                                "Roxterm",
                                                "mlterm",
                                                "eterm",
                                                "Eterm",
                                                "aterm",
                                                "rxvt",
                                                "rxvt-unicode-256color",
                                                "urxvtc",
                                                "mrxvt",
                                                "kterm",
                                                "koi8rxterm",
                                                "lxterm",
                                                "stterm",
                                                "termit",
                                                "zutty",
                                                "Zutty",
                                                "pterm",
                                                "Pterm",
                                                "cool-retro-term",
                                                "deepin-terminal",
                                                "com.deepin.terminal",
                                                "io.elementary.terminal",
                                                "net.kovidgoyal.kitty",
                                                "org.alacritty.Alacritty",
                                                "x-terminal-emulator",
                                                // Emacs in every build: the desktop ids, the WM_CLASS
                                                // "emacs"/"Emacs" and the programs emacs-gtk, emacs-lucid,
                                                // emacs-nox, emacs-pgtk and emacsclient. A text-mode Emacs
                                                // is the terminal it runs in.
                                                "emacs*",
                                                "Emacs*",
                                                "org.gnu.emacs*"};
    return group;
}

// The sequence of rules is part of the result, so a new rule has to be placed by what it should
// override, not merely appended. Anything put after the terminal rule could undo its protection
// for the ids both cover.
const std::vector<AppRule>& catalog() {
    // The first call also builds each group list used below. The rules hold copies of the
    // patterns, so they do not depend on those lists afterwards.
    static const std::vector<AppRule> rules = [] {
        // Sets the mode and leaves every other setting absent. Absent is not the same as false
        // here: an absent `denyPaste` lets an earlier rule's value through, while an explicit
        // false would override it.
        auto modeRule = [](const std::vector<std::string>& group, SelectionRetrievalMode mode) {
            AppRule rule;
            rule.bundleIdentifiers = group;
            rule.retrievalMode = mode;
            return rule;
        };
        // An example of the layering is "com.mitchellh.ghostty". The keyboard-copy rule first
        // gives it that mode, the deny-paste rule then adds the ban, and the terminal rule at the
        // end replaces the mode with menu copy. By contrast "com.apple.Terminal" is not in the
        // last group and keeps keyboard copy together with the ban.
        std::vector<AppRule> list{
            modeRule(nativeApps(), SelectionRetrievalMode::axTextControl),
            modeRule(safariGroup(), SelectionRetrievalMode::axWebArea),
            modeRule(chromiumGroup(), SelectionRetrievalMode::axWebArea),
            modeRule(firefoxGroup(), SelectionRetrievalMode::axWebArea),
            modeRule(arcGroup(), SelectionRetrievalMode::axWebArea),
            modeRule(keyboardCopyApps(), SelectionRetrievalMode::keyboardCopy),
            modeRule(menuCopyApps(), SelectionRetrievalMode::menuCopy),
        };
        // Carries no retrieval mode on purpose of the layering: the modes set by the rules above
        // remain in force, and only the ban is added. Giving it a mode would overwrite keyboard
        // copy for the three terminals at the head of its list.
        AppRule denyPaste;
        denyPaste.bundleIdentifiers = denyPasteApps();
        denyPaste.denyPaste = true;
        list.push_back(std::move(denyPaste));
        // Ctrl+C interrupts a shell and is a prefix in Emacs: no synthetic chord ever. The
        // selection comes from accessibility and the PRIMARY selection, which the copy-without-
        // a-chord mode names; nothing is pasted. Last, so it beats every group above.
        AppRule terminals = modeRule(terminalApps(), SelectionRetrievalMode::menuCopy);
        // Needed although many terminals are banned by the rule before: "xterm", for one, is in no
        // earlier group and would otherwise have a mode but no paste ban.
        terminals.denyPaste = true;
        // Moving hands over the long pattern list without copying it; the local rule is not used
        // again.
        list.push_back(std::move(terminals));
        return list;
    }();
    return rules;
}

// Knows four kinds of pattern: "*" for everything, an exact id, a base followed by ".*" for an id
// and its dotted descendants, and any other trailing "*" for a plain prefix. The comparison is
// case-sensitive and has no side effects. The order of the tests matters, since the later forms
// overlap with the earlier ones.
bool matches(std::string_view pattern, std::string_view bundleID) {
    // Accepts an empty id too, unlike an ordinary exact pattern.
    if (pattern == "*") return true;
    // Settles all patterns without a wildcard; for those, a mismatch here runs through to the
    // final false.
    if (pattern == bundleID) return true;
    // Has to come before the plain-prefix test, because ".*" also ends in "*". Handled there,
    // "com.cursor.*" would become the prefix "com.cursor." and reject the id "com.cursor".
    if (text::endsWith(pattern, ".*")) {
        // Drops the two characters of the suffix: "dev.zed.*" has nine characters and leaves the
        // seven of "dev.zed".
        const auto base = pattern.substr(0, pattern.size() - 2);
        if (bundleID == base) return true;
        // The length test guarantees that the character after the base exists before it is read.
        // That character must be a dot, so that a longer word does not pass as a descendant: with
        // the base "dev.zed", the id "dev.zed.Zed" has a dot at index 7 and matches, while
        // "dev.zedit" has an "i" there and fails.
        return bundleID.size() > base.size() && text::startsWith(bundleID, base) &&
               bundleID[base.size()] == '.';
    }
    // No boundary is required after the prefix, and nothing needs to follow it. "emacs*" accepts
    // "emacs", "emacs-nox" and "emacsclient" alike, so a short prefix can take in unrelated ids.
    if (text::endsWith(pattern, "*"))
        return text::startsWith(bundleID, pattern.substr(0, pattern.size() - 1));
    // A star anywhere but at the end has no special meaning and can match only itself, through the
    // equality test above.
    return false;
}

}  // namespace core::DefaultAppRules
