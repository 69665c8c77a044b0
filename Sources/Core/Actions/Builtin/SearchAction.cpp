/*
 * Turns the selected text into a web search address and returns it as a URL to open. The address
 * comes from a template in which {query} marks the place of the percent-encoded text;
 * urlTemplate() takes the action's own option, then the global setting, then the Google preset.
 * Presets live in one list that the named accessors index by position. If the text was selected in
 * a browser, the result names that browser so the search opens there.
 */
#include "Core/Actions/Builtin/SearchAction.hpp"

#include "Core/Actions/ActionError.hpp"
#include "Core/Selection/AppFilter.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/Text.hpp"
#include "Core/System/URL.hpp"

namespace core {

namespace {

constexpr std::string_view kPlaceholder = "{query}";

// The placeholder must stay at the end of the template: perform() cuts it off the default one by
// length. The name goes through L() once, when the list is built.
SearchEnginePreset make(const char* id, const char* name, const char* host, const char* path, const char* key) {
    return {id, L(name), std::string("https://") + host + path + "?" + key + "=" + std::string(kPlaceholder)};
}

const std::vector<SearchEnginePreset>& presets() {
    // Built at first use and never changed afterwards, so the references handed out by the
    // accessors stay valid while the program runs.
    static const std::vector<SearchEnginePreset> all = {
        make("google", "Google", "www.google.com", "/search", "q"),
        make("duckduckgo", "DuckDuckGo", "duckduckgo.com", "/", "q"),
        make("kagi", "Kagi", "kagi.com", "/search", "q"),
        make("brave", "Brave Search", "search.brave.com", "/search", "q"),
        make("bing", "Bing", "www.bing.com", "/search", "q"),
        make("ecosia", "Ecosia", "www.ecosia.org", "/search", "q"),
        make("baidu", "Baidu", "www.baidu.com", "/s", "wd"),
        make("yahoojapan", "Yahoo! JAPAN", "search.yahoo.co.jp", "/search", "p"),
    };
    return all;
}

Error actionError() { return Error(std::string(actionErrorDomain), 1, ""); }

}  // namespace

// These positions must match the order in presets(). Inserting an engine in the middle would make
// the later accessors return the wrong one; adding at the end leaves them intact.
const SearchEnginePreset& SearchEnginePreset::google() { return presets()[0]; }
const SearchEnginePreset& SearchEnginePreset::duckduckgo() { return presets()[1]; }
const SearchEnginePreset& SearchEnginePreset::kagi() { return presets()[2]; }
const SearchEnginePreset& SearchEnginePreset::brave() { return presets()[3]; }
const SearchEnginePreset& SearchEnginePreset::bing() { return presets()[4]; }
const SearchEnginePreset& SearchEnginePreset::ecosia() { return presets()[5]; }
const SearchEnginePreset& SearchEnginePreset::baidu() { return presets()[6]; }
const SearchEnginePreset& SearchEnginePreset::yahooJapan() { return presets()[7]; }
const std::vector<SearchEnginePreset>& SearchEnginePreset::all() { return presets(); }
const std::string& SearchEnginePreset::defaultURLTemplate() { return google().urlTemplate; }

std::optional<SearchEnginePreset> SearchEnginePreset::preset(const std::string& id) {
    for (const auto& preset : all()) {
        if (preset.id == id) return preset;
    }
    return std::nullopt;
}

std::optional<SearchEnginePreset> SearchEnginePreset::presetMatching(const std::string& urlTemplate) {
    for (const auto& preset : all()) {
        // Compares the whole string exactly, so a preset address the user has edited in any way no
        // longer matches.
        if (preset.urlTemplate == urlTemplate) return preset;
    }
    return std::nullopt;
}

std::string SearchAction::title() const { return L("Search"); }

std::vector<ExtensionOption> SearchAction::actionOptions() const {
    return {ExtensionOption{"url", L("Search Engine URL Template"), ExtensionOptionType::string,
                            SearchEnginePreset::defaultURLTemplate()}};
}

bool SearchAction::isEnabled(const ActionContext& context) const { return !text::isBlank(context.selection.text); }

std::string SearchAction::urlTemplate() const {
    auto own = settingsStore_->get(SettingKeys::actionOption(id(), "url", ""));
    // An empty option means "not set", which lets clearing the field bring back the global
    // setting.
    if (!own.empty()) return own;
    auto global = settingsStore_->get(SettingKeys::searchURL());
    if (!global.empty()) return global;
    return SearchEnginePreset::defaultURLTemplate();
}

ActionResult SearchAction::perform(const ActionContext& context) const {
    // Only the text is encoded, before it is inserted, so the separators of the template itself
    // keep their meaning.
    const auto query = url::percentEncode(text::trim(context.selection.text), url::isQueryValueAllowed);
    auto templateText = urlTemplate();
    std::string address;
    if (templateText.find(kPlaceholder) != std::string::npos) {
        address = std::move(templateText);
        // Fills each placeholder in the template. The search resumes after the inserted text,
        // which is therefore never scanned for a placeholder; with an empty query the loop still
        // ends, as each pass removes one.
        for (std::size_t at = 0; (at = address.find(kPlaceholder, at)) != std::string::npos; at += query.size()) {
            address.replace(at, kPlaceholder.size(), query);
        }
    } else {
        const auto& google = SearchEnginePreset::defaultURLTemplate();
        // A template without a placeholder has no place for the text, so the default engine
        // replaces it. Dropping the last seven characters, the length of {query}, leaves an
        // address that ends where the text belongs.
        address = google.substr(0, google.size() - kPlaceholder.size()) + query;
    }
    auto url = URL::parse(address);
    if (!url) return result::Failure{actionError()};
    const auto& bundleID = context.selection.sourceApp.bundleIdentifier;
    // The identifier is optional and is dereferenced here, so isBrowser() must be true only when
    // one is present.
    if (BrowserDetector::isBrowser(bundleID)) return result::OpenURLInApp{std::move(*url), *bundleID};
    return result::OpenURL{std::move(*url)};
}

}  // namespace core
