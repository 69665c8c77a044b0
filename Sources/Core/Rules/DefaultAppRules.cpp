#include "Core/Rules/DefaultAppRules.hpp"

#include "Core/System/Text.hpp"

namespace core::DefaultAppRules {

const std::vector<std::string>& safariGroup() {
    static const std::vector<std::string> group{"com.apple.Safari", "com.apple.SafariTechnologyPreview",
                                                "com.kagi.kagimacOS"};
    return group;
}

const std::vector<std::string>& chromiumGroup() {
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
                                                "org.ecosia.browser"};
    return group;
}

const std::vector<std::string>& firefoxGroup() {
    static const std::vector<std::string> group{
        "org.mozilla.firefox",   "org.mozilla.firefoxdeveloperedition",
        "org.mozilla.nightly",   "net.waterfox.waterfox",
        "org.mozilla.librewolf", "app.zen-browser.zen"};
    return group;
}

const std::vector<std::string>& arcGroup() {
    static const std::vector<std::string> group{"company.thebrowser.*"};
    return group;
}

const std::vector<std::string>& microsoftOfficeGroup() {
    static const std::vector<std::string> group{"com.microsoft.Word", "com.microsoft.Excel",
                                                "com.microsoft.Powerpoint"};
    return group;
}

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

const std::vector<std::string>& keyboardCopyApps() {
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
                                                "com.spotify.client"};
    return group;
}

namespace {
// The terminals that read their selection through the Copy menu item; the deny-paste list is
// these plus the three keyboard-copy terminals in front.
const std::vector<std::string>& menuCopyTerminals() {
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

const std::vector<std::string>& menuCopyApps() { return menuCopyTerminals(); }

const std::vector<std::string>& denyPasteApps() {
    static const std::vector<std::string> group = [] {
        std::vector<std::string> list{"com.apple.Terminal", "com.googlecode.iterm2", "com.mitchellh.ghostty"};
        list.insert(list.end(), menuCopyTerminals().begin(), menuCopyTerminals().end());
        return list;
    }();
    return group;
}

const std::vector<AppRule>& catalog() {
    static const std::vector<AppRule> rules = [] {
        auto modeRule = [](const std::vector<std::string>& group, SelectionRetrievalMode mode) {
            AppRule rule;
            rule.bundleIdentifiers = group;
            rule.retrievalMode = mode;
            return rule;
        };
        std::vector<AppRule> list{
            modeRule(nativeApps(), SelectionRetrievalMode::axTextControl),
            modeRule(safariGroup(), SelectionRetrievalMode::axWebArea),
            modeRule(chromiumGroup(), SelectionRetrievalMode::axWebArea),
            modeRule(firefoxGroup(), SelectionRetrievalMode::axWebArea),
            modeRule(arcGroup(), SelectionRetrievalMode::axWebArea),
            modeRule(keyboardCopyApps(), SelectionRetrievalMode::keyboardCopy),
            modeRule(menuCopyApps(), SelectionRetrievalMode::menuCopy),
        };
        AppRule denyPaste;
        denyPaste.bundleIdentifiers = denyPasteApps();
        denyPaste.denyPaste = true;
        list.push_back(std::move(denyPaste));
        return list;
    }();
    return rules;
}

bool matches(std::string_view pattern, std::string_view bundleID) {
    if (pattern == "*") return true;
    if (pattern == bundleID) return true;
    if (text::endsWith(pattern, ".*")) {
        const auto base = pattern.substr(0, pattern.size() - 2);
        if (bundleID == base) return true;
        return bundleID.size() > base.size() && text::startsWith(bundleID, base) &&
               bundleID[base.size()] == '.';
    }
    if (text::endsWith(pattern, "*"))
        return text::startsWith(bundleID, pattern.substr(0, pattern.size() - 1));
    return false;
}

}  // namespace core::DefaultAppRules
