/*
 * Gives an action its fallback answers and hands the questions it cannot answer alone to helpers.
 * Whether it is contextual is decided by the classifier from the action itself, and the title and
 * icon shown come from the presenter passed in, so no user override is stored here. A settings
 * icon name is worked out from whichever kind of icon the action returns.
 */
#include "Core/Actions/Action.hpp"

#include "Core/Actions/ContextualActionClassifier.hpp"

namespace core {

ActionChrome Action::chrome() const { return ActionChrome(); }

std::optional<ActionMatchInfo> Action::matchInfo(const ActionContext&) const { return std::nullopt; }

std::vector<ExtensionOption> Action::actionOptions() const { return {}; }

std::optional<ActionDelivery> Action::delivery() const { return std::nullopt; }

std::vector<std::string> Action::keywords() const { return {}; }

bool Action::isContextual() const { return ContextualActionClassifier::isContextual(*this); }

std::optional<std::string> Action::contextualTriggerDescription() const {
    return ContextualActionClassifier::triggerDescription(*this);
}

std::string Action::displayTitle(const ActionPresenting& presenter) const {
    return presenter.displayTitle(*this);
}

ActionIcon Action::displayIcon(const ActionPresenting& presenter) const { return presenter.popupIcon(*this); }

std::string ConfigurableAction::preferenceIconName() const { return defaultPreferenceIconName(icon()); }

std::string ConfigurableAction::defaultPreferenceIconName(const ActionIcon& icon) {
    // One overload per icon kind, so a new kind without one fails to compile. A local file
    // "/icons/star.png" yields "star.png", while a remote image keeps its whole URL.
    struct Visitor {
        std::string operator()(const ActionIcon::Symbol& symbol) const { return symbol.name; }
        std::string operator()(const ActionIcon::Remote& remote) const { return remote.url.string(); }
        std::string operator()(const ActionIcon::Local& local) const {
            return local.file.filename().string();
        }
        std::string operator()(const ActionIcon::Text& text) const { return text.text; }
    };
    return std::visit(Visitor{}, icon.value);
}

}  // namespace core
