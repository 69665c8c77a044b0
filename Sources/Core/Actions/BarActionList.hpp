#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "Core/Actions/Action.hpp"

namespace core {

/// The bar's actions for one selection, in bar order, resolved only as far as they are read: a bar
/// shows its contextual actions and one page of the rest, so a showing need not test every action
/// of a long catalogue for the selection. Positions count from the first action of the bar.
///
/// Main thread only, like the catalogue it reads; the answers stay those of the moment the list
/// was made (a later publication of the catalogue makes a new list).
class BarActionList {
public:
    virtual ~BarActionList() = default;

    /// The action at `position`, resolving the list through it; null past the end.
    virtual const ActionPtr* at(std::size_t position) = 0;
    /// How many actions lead the bar as contextual ones (all of them resolved), when the list
    /// was ordered that way; none when it was not classified (the reader classifies itself).
    virtual std::optional<std::size_t> leadingCount() = 0;
    /// Whether an action of the list offers the one at `position` as a sub-action.
    virtual bool isListedMember(std::size_t position) = 0;
    /// Whether the action at `position` offers an action of the list as a sub-action.
    virtual bool hasListedMember(std::size_t position) = 0;
    /// What a click on the action at `position` (one the list has) does. By default its chrome
    /// says; a list over the catalogue answers what it read of the action when it was published.
    virtual ActionChrome::PopupBehavior popupBehavior(std::size_t position) {
        return (*at(position))->chrome().popupBehavior();
    }
    /// The first action of the list that offers word completions; null when none does.
    virtual ActionPtr firstCompletionProvider() = 0;
    /// The list's actions with an inline result, in bar order.
    virtual ActionList inlineActions() = 0;
    /// Those of them among the first `count` positions, resolving the list through them only.
    virtual ActionList inlineActionsBefore(std::size_t count) = 0;
    /// Every action, in bar order (the whole list resolved once).
    virtual const ActionList& all() = 0;

    /// A list already resolved, not classified: its members found among its own actions.
    static std::shared_ptr<BarActionList> of(ActionList actions);
};

}  // namespace core
