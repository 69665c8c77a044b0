#pragma once

#include <QPointF>

#include <functional>
#include <optional>

#include "Core/System/Subject.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupHoverState.hpp"

namespace app {

/// Hands a hover state's pointer location and its "driven by the global input" flag to a view
/// (the bar or the sub-bar), for as long as the feed lives. Main thread.
class HoverLocationFeed final {
public:
    using OnLocation = std::function<void(std::optional<QPointF>)>;
    using OnGlobal = std::function<void(bool)>;

    HoverLocationFeed() = default;
    HoverLocationFeed(const PopupHoverState& state, OnLocation onLocation, OnGlobal onGlobal);

private:
    core::Subscription global_;
    core::Subscription location_;
};

}  // namespace app
