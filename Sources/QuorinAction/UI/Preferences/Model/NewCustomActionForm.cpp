/*
 * Turns what the new-custom-action page has collected into a custom action. A form starts in
 * forKind(), which picks the kind and its matching icon; the page then edits the fields, and
 * build() reads them through the trimming and fallback helpers. The fields of the kinds not chosen
 * are left out of the result but stay in the form.
 */
#include "QuorinAction/UI/Preferences/Model/NewCustomActionForm.hpp"

#include <algorithm>
#include <cctype>

namespace app {

namespace {

std::string trimmed(std::string_view text) {
    // isspace accepts only unsigned char values and EOF, so the casts keep bytes above 127, as in
    // UTF-8 text, within its range.
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && blank(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && blank(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

NewCustomActionForm NewCustomActionForm::forKind(const std::optional<std::string>& kindText) {
    NewCustomActionForm form;
    if (!kindText) {
        form.kind = Kind::openURL;
        form.locksKind = false;
    } else if (*kindText == "snippet" || *kindText == "textSnippet") {
        form.kind = Kind::textSnippet;
        form.locksKind = true;
    } else if (*kindText == "shell" || *kindText == "shellScript") {
        form.kind = Kind::shellScript;
        form.locksKind = true;
    } else if (*kindText == "js" || *kindText == "javascript") {
        form.kind = Kind::javaScript;
        form.locksKind = true;
        // A form opened for JavaScript starts with replacement on; the flag is shared with the
        // shell script kind, so it stays set if the kind changes.
        form.replaceSelection = true;
    } else {
        form.kind = Kind::openURL;
        form.locksKind = true;
    }
    // Set after the branches, since the symbol depends on the kind they chose; it replaces the
    // "plus" default.
    form.iconSymbol = symbol(form.kind);
    return form;
}

std::string NewCustomActionForm::symbol(Kind kind) {
    switch (kind) {
    case Kind::openURL: return "safari.fill";
    case Kind::textSnippet: return snippetSymbol;
    case Kind::shellScript: return "terminal.fill";
    case Kind::javaScript: return "curlybraces";
    }
    // Reached only when the kind holds a value outside the enumeration.
    return fallbackSymbol;
}

std::string NewCustomActionForm::trimmedTitle() const { return trimmed(title); }

core::CustomActionType NewCustomActionForm::type() const {
    switch (kind) {
    case Kind::openURL: return core::CustomActionType::openURL(urlTemplate);
    case Kind::textSnippet: return core::CustomActionType::textSnippet(snippetTemplate);
    case Kind::shellScript: return core::CustomActionType::shellScript(shellScript, replaceSelection);
    case Kind::javaScript: return core::CustomActionType::javaScript(javaScript, javaScriptIsAsync, replaceSelection);
    }
    return core::CustomActionType::openURL(urlTemplate);
}

std::string NewCustomActionForm::storedIconName() const {
    // Trimming only decides whether the symbol is blank; the stored text keeps any outer spaces.
    return trimmed(iconSymbol).empty() ? std::string(fallbackSymbol) : iconSymbol;
}

std::string NewCustomActionForm::newActionID(const std::function<std::string()>& uuid,
                                             const std::function<bool(std::string_view)>& isTaken) {
    // 32 random bits rarely collide, but a collision would silently replace the other action.
    constexpr int maximumDraws = 16;
    std::string id;
    for (int draw = 0; draw < maximumDraws; ++draw) {
        // A UUID starting "3F2A9C01-" gives "custom.3f2a9c01": its first eight characters,
        // lower-cased below.
        auto text = uuid().substr(0, 8);
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        id = "custom." + text;
        // Without an isTaken function the first draw is accepted.
        if (!isTaken || !isTaken(id)) break;
    }
    return id;
}

std::optional<core::CustomAction> NewCustomActionForm::build(std::shared_ptr<const core::CustomActionServices> services,
                                                             std::string id) const {
    // Checked before the services and the id are moved on, so a blank title builds nothing.
    if (!canAdd()) return std::nullopt;
    return core::CustomAction(std::move(services), std::move(id), trimmedTitle(), storedIconName(), type());
}

std::optional<std::string> NewCustomActionForm::iconTextOverride() const {
    if (displayMode != 1) return std::nullopt;
    return trimmedTitle();
}

}  // namespace app
