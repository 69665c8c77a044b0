#pragma once

#include "QuorinAction/UI/Popup/Controllers/PopupHoverState.hpp"

namespace app {

/// The pointer over the group sub-bar's panel; the same shape as the bar's.
class SubBarHoverState final : public PopupHoverState {
public:
    static SubBarHoverState& shared();
};

}  // namespace app
