#include "Core/Actions/ActionChrome.hpp"

namespace core {

ActionChrome::ActionChrome(Fields fields) : fields_(std::move(fields)) {
    if (fields_.isInlineResult && fields_.outputKind == ExtensionOutputKind::none) {
        fields_.outputKind = ExtensionOutputKind::text;
    }
}

std::string_view toRaw(ActionChrome::RowStyle style) {
    switch (style) {
        case ActionChrome::RowStyle::standard:
            return "standard";
        case ActionChrome::RowStyle::actionGroup:
            return "actionGroup";
    }
    return "standard";
}

template <>
std::optional<ActionChrome::RowStyle> fromRaw<ActionChrome::RowStyle>(std::string_view raw) {
    if (raw == "standard") return ActionChrome::RowStyle::standard;
    if (raw == "actionGroup") return ActionChrome::RowStyle::actionGroup;
    return std::nullopt;
}

std::string_view toRaw(ActionChrome::PopupBehavior behavior) {
    switch (behavior) {
        case ActionChrome::PopupBehavior::perform:
            return "perform";
        case ActionChrome::PopupBehavior::showSubActions:
            return "showSubActions";
        case ActionChrome::PopupBehavior::provideCompletions:
            return "provideCompletions";
    }
    return "perform";
}

template <>
std::optional<ActionChrome::PopupBehavior> fromRaw<ActionChrome::PopupBehavior>(std::string_view raw) {
    for (auto behavior : {ActionChrome::PopupBehavior::perform, ActionChrome::PopupBehavior::showSubActions,
                          ActionChrome::PopupBehavior::provideCompletions}) {
        if (toRaw(behavior) == raw) return behavior;
    }
    return std::nullopt;
}

}  // namespace core
