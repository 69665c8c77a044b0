#pragma once

// Actions, prompt rows and a text measurer for the palette's tables.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "QuorinAction/UI/Popup/Model/PalettePromptRow.hpp"
#include "QuorinAction/UI/Popup/Model/PaletteRowMeasure.hpp"
#include "QuorinAction/UI/Popup/Model/TextMeasurer.hpp"

namespace palettetest {

// Inherits core::Action virtually, so that a subclass which also takes in an interface with a
// virtual Action base holds a single Action. It is enabled in any context, and performing it
// reports success without doing anything.
class PaletteAction : public virtual core::Action {
public:
    PaletteAction(std::string id, std::string title, core::ActionChrome chrome = {}, std::vector<std::string> keywords = {})
        : id_(std::move(id)), title_(std::move(title)), chrome_(std::move(chrome)), keywords_(std::move(keywords)) {}
    std::string id() const override { return id_; }
    std::string title() const override { return title_; }
    core::ActionIcon icon() const override { return core::ActionIcon::symbol("star"); }
    core::ActionChrome chrome() const override { return chrome_; }
    bool isEnabled(const core::ActionContext&) const override { return true; }
    core::ActionResult perform(const core::ActionContext&) const override { return core::result::Success{}; }
    std::vector<std::string> keywords() const override { return keywords_; }

private:
    std::string id_;
    std::string title_;
    core::ActionChrome chrome_;
    std::vector<std::string> keywords_;
};

/// A group that names its members by id.
class PaletteGroup final : public PaletteAction, public core::SubActionProviding {
public:
    // The chrome is set to showSubActions here, so a group carries both the behaviour flag and the
    // SubActionProviding interface.
    PaletteGroup(std::string id, std::string title, std::set<std::string> members)
        : PaletteAction(std::move(id), std::move(title),
                        core::ActionChrome({.popupBehavior = core::ActionChrome::PopupBehavior::showSubActions})),
          members_(std::move(members)) {}
    // The result follows the order of the list passed in, not that of the id set: members {a, b}
    // against the list b, c, a give b, a. Ids absent from the list are skipped, so a group may
    // come out empty.
    core::ActionList subActions(const core::ActionList& actions) const override {
        core::ActionList picked;
        for (const auto& action : actions) {
            if (members_.contains(action->id())) picked.push_back(action);
        }
        return picked;
    }

private:
    std::set<std::string> members_;
};

inline core::ActionPtr action(std::string id, std::string title, core::ActionChrome chrome = {},
                              std::vector<std::string> keywords = {}) {
    return std::make_shared<PaletteAction>(std::move(id), std::move(title), std::move(chrome), std::move(keywords));
}

/// A group that provides no members: membership by id prefix.
inline core::ActionPtr prefixGroup(std::string id, std::string title) {
    // The result is a PaletteAction, not a PaletteGroup, so a cast to SubActionProviding fails and
    // just the chrome marks it as a group.
    return action(std::move(id), std::move(title),
                  core::ActionChrome({.popupBehavior = core::ActionChrome::PopupBehavior::showSubActions}));
}

class Presenter final : public core::ActionPresenting {
public:
    // Keyed by action id and filled by the test; an id without an entry shows the action's own
    // title.
    std::map<std::string, std::string> overrides;
    std::string displayTitle(const core::Action& a) const override {
        const auto found = overrides.find(a.id());
        return found == overrides.end() ? a.title() : found->second;
    }
    core::ActionIcon popupIcon(const core::Action& a) const override { return a.icon(); }
};

/// 7 points per byte in the title font, 6 in others; counts every measurement.
class CountingMeasurer final : public app::TextMeasurer {
public:
    // Mutable because width() is const in the interface yet has to count.
    mutable int calls = 0;
    double width(std::string_view text, const app::TextFont& font) const override {
        ++calls;
        // Taking off half a point leaves a fraction, so a missing round-up shows: 10 bytes in the
        // title font give 69.5, not 70. Length is in bytes, so a character outside ASCII counts
        // more than once.
        return static_cast<double>(text.size()) * (font == app::PaletteFont::title() ? 7 : 6) - 0.5;
    }
    /// The palette measures single lines only.
    core::Size measure(std::string_view text, const app::TextFont& font, std::optional<double>) const override {
        // Goes through width(), so this call is counted too.
        return {width(text, font), font.pixelSize};
    }
};

/// The three rows when AI is on, something is typed and nothing matched.
class Prompts final : public app::PalettePromptSource {
public:
    std::vector<app::PalettePromptRow> rows(const std::string& query, bool aiEnabled, bool anyMatch) const override {
        // A query of blanks alone counts as nothing typed, because instruction() reduces it to an
        // empty string.
        if (!aiEnabled || anyMatch || instruction(query).empty()) return {};
        return {{app::PalettePromptRow::Kind::apply, "Apply"},
                {app::PalettePromptRow::Kind::ask, "Ask"},
                {app::PalettePromptRow::Kind::save, "Save"}};
    }
    std::string instruction(const std::string& query) const override {
        std::string out;
        std::string word;
        // The added blank ends the last word, which would otherwise never be appended. Runs of
        // blanks collapse and the ends are trimmed: "  fix \n it" becomes "fix it".
        for (const char c : query + " ") {
            if (c == ' ' || c == '\t' || c == '\n') {
                if (!word.empty()) out += (out.empty() ? "" : " ") + word;
                word.clear();
            } else {
                word += c;
            }
        }
        return out;
    }
    std::string secondaryActionTitle(std::optional<bool> canPaste) const override {
        // An empty optional does not equal false, so an unknown paste state reads "Replace", like
        // a possible one.
        return canPaste == false ? "Copy" : "Replace";
    }
};

}  // namespace palettetest
