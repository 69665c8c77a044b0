/*
 * Answers questions about a page by visiting the variant it holds. Number, title, symbol and
 * sidebar flag are read from constants of the held case, while the id, the search words and the
 * hash are written out case by case. The id names a page within a path and may leave payload out;
 * the hash takes in the payload that equality compares, so it can serve unordered containers.
 */
#include "QuorinAction/UI/Preferences/Model/SettingsPage.hpp"

#include <charconv>

#include "Core/System/Localization.hpp"
#include "Core/System/Overloaded.hpp"
#include "QuorinAction/AI/AppleIntelligenceAvailability.hpp"

namespace app {

namespace {

std::string pageTokenText(std::int64_t value) {
    // The longest 64-bit value, -9223372036854775808, takes 20 characters, so the conversion
    // cannot run out of room and its error code needs no check. to_chars writes no terminator,
    // hence the string is built from the end pointer.
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

// Mixes one value into the running seed. The old seed enters through shifts as well, so the order
// of the calls matters: the same values fed in another order generally give another hash.
void combinePageHash(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

}  // namespace

const std::vector<SettingsPage>& SettingsPage::systemPages() {
    // Built once, on the first call, so the returned reference stays valid. Shortcuts and AI are
    // marked as sidebar pages too but are not in this list.
    static const std::vector<SettingsPage> pages{general(), appearance(), customize(), appRules(), about()};
    return pages;
}

std::size_t SettingsPage::caseNumber() const {
    // Reads the constant of the held case and not value.index(), so reordering the variant's
    // alternatives would not change the number or the hash.
    return std::visit([](const auto& page) { return page.number; }, value);
}

std::string SettingsPage::id() const {
    // std::visit needs one return type from all handlers, so those returning a literal declare
    // std::string. The prefixes keep payloads from clashing with fixed ids: an action called
    // "about" becomes "action:about". An absent kind and an empty one both give
    // "newCustomAction:", though equality tells them apart.
    return std::visit(core::Overloaded{
                          [](const General&) -> std::string { return "general"; },
                          [](const Appearance&) -> std::string { return "appearance"; },
                          [](const Customize&) -> std::string { return "customize"; },
                          [](const Shortcuts&) -> std::string { return "shortcuts"; },
                          [](const AppRules&) -> std::string { return "appRules"; },
                          [](const About&) -> std::string { return "about"; },
                          [](const AI&) -> std::string { return "ai"; },
                          [](const ExtensionPackage& page) { return "extension:" + page.id; },
                          [](const BuiltinAction& page) { return "builtin:" + page.id; },
                          [](const CustomActions&) -> std::string { return "customActions"; },
                          [](const Action& page) { return "action:" + page.id; },
                          [](const NewCustomAction& page) { return "newCustomAction:" + page.kind.value_or(""); },
                          [](const NewGroup&) -> std::string { return "newGroup"; },
                          [](const IconPicker& page) { return "iconPicker:" + pageTokenText(page.token); },
                          [](const AIPreset& page) { return "aiPreset:" + page.id; },
                          [](const AINewPreset&) -> std::string { return "aiNewPreset"; },
                          [](const AddApplication&) -> std::string { return "addApplication"; },
                      },
                      value);
}

std::optional<std::string> SettingsPage::staticTitle() const {
    const char* key = std::visit([](const auto& page) { return page.title; }, value);
    // A null title marks a page named by its payload, such as an extension package; the caller has
    // to find that name elsewhere. Other titles are looked up again on each call.
    if (!key) return std::nullopt;
    return core::L(key);
}

std::string_view SettingsPage::systemImage() const {
    // The view points at a string literal, so it outlives the page it was asked of.
    return std::visit([](const auto& page) { return std::string_view(page.symbol); }, value);
}

bool SettingsPage::isSidebarPage() const {
    return std::visit([](const auto& page) { return page.sidebar; }, value);
}

std::vector<std::string> SettingsPage::searchKeywords() const {
    // Only this overload asks the machine about the on-device model; the other takes the answer as
    // an argument and so gives either list on any machine.
    return searchKeywords(AppleIntelligenceAvailability::isSupported());
}

std::vector<std::string> SettingsPage::searchKeywords(bool onDeviceModelSupported) const {
    using Words = std::vector<std::string>;
    // Shared by the cases without words. They are still listed one by one below instead of through
    // a catch-all, so a new case fails to compile until someone decides on its words.
    const auto none = [](const auto&) { return Words{}; };
    return std::visit(
        core::Overloaded{
            [](const General&) {
                return Words{"startup", "launch",     "login",   "menu bar",     "trigger",    "hotkey",    "permission",
                             "accessibility", "paste", "copy",   "preview", "introduction", "onboarding", "welcome"};
            },
            [](const Appearance&) {
                return Words{"theme", "dark", "light", "glass", "popup", "preview", "customize", "behavior", "scale",
                             "position"};
            },
            [](const Customize&) {
                // Contains every word of the Shortcuts list as well, so a search for "alias" or
                // "binding" finds this page too.
                return Words{"actions", "popup bar", "order",   "reorder",  "arrange", "group",    "groups", "layout",
                             "install", "shortcuts", "hotkey", "keyboard", "alias",   "shortcut", "key",    "binding"};
            },
            [](const Shortcuts&) { return Words{"hotkey", "keyboard", "alias", "shortcut", "key", "binding"}; },
            [](const AppRules&) { return Words{"apps", "exclude", "allow", "block", "rules", "disable", "per-app"}; },
            [](const About&) {
                return Words{"version", "update", "licence", "license", "logs", "diagnostics", "github"};
            },
            [onDeviceModelSupported](const AI&) {
                // Kept in a variable, unlike the other lists, because one more entry may be
                // appended.
                Words words{"model", "api key", "prompt", "openai", "claude", "gemini",
                            "ollama", "cli", "local", "cloud", "rewrite", "summarize"};
                if (onDeviceModelSupported) words.emplace_back("apple intelligence");
                return words;
            },
            [](const CustomActions&) {
                return Words{"custom", "snippet", "script", "shell", "url", "open url", "text snippet", "my actions"};
            },
            [none](const ExtensionPackage& page) { return none(page); },
            [none](const BuiltinAction& page) { return none(page); },
            [none](const Action& page) { return none(page); },
            [none](const NewCustomAction& page) { return none(page); },
            [none](const NewGroup& page) { return none(page); },
            [none](const IconPicker& page) { return none(page); },
            [none](const AIPreset& page) { return none(page); },
            [none](const AINewPreset& page) { return none(page); },
            [none](const AddApplication& page) { return none(page); },
        },
        value);
}

}  // namespace app

std::size_t std::hash<app::SettingsPage>::operator()(const app::SettingsPage& page) const noexcept {
    using P = app::SettingsPage;
    std::size_t seed = 0;
    // Feeding the number first separates cases with equal payloads: an extension package and an
    // action with the same id start from different seeds.
    app::combinePageHash(seed, page.caseNumber());
    const std::hash<std::string> text;
    // Overload resolution prefers the handlers for a named case to the generic one at the end,
    // which takes the cases without payload. A new case with a payload would compile without a
    // handler here and hash by its number alone, still in step with equality but with needless
    // collisions.
    std::visit(core::Overloaded{
                   [&](const P::ExtensionPackage& p) { app::combinePageHash(seed, text(p.id)); },
                   [&](const P::BuiltinAction& p) { app::combinePageHash(seed, text(p.id)); },
                   [&](const P::Action& p) { app::combinePageHash(seed, text(p.id)); },
                   [&](const P::AIPreset& p) { app::combinePageHash(seed, text(p.id)); },
                   [&](const P::NewCustomAction& p) {
                       // The flag keeps an absent kind apart from an empty string: the first feeds
                       // just 0, the second feeds 1 and then the hash of the empty text.
                       app::combinePageHash(seed, p.kind.has_value());
                       if (p.kind) app::combinePageHash(seed, text(*p.kind));
                   },
                   [&](const P::NewGroup& p) {
                       // The members count here although id() omits them, because equality
                       // compares them: two new-group pages with different members share an id but
                       // are different keys.
                       app::combinePageHash(seed, p.memberIDs.size());
                       for (const auto& id : p.memberIDs) app::combinePageHash(seed, text(id));
                   },
                   [&](const P::IconPicker& p) { app::combinePageHash(seed, std::hash<std::int64_t>{}(p.token)); },
                   [](const auto&) {},
               },
               page.value);
    return seed;
}
