#pragma once

#include "Core/Actions/Action.hpp"

namespace core {

/// Marks an action whose effect needs a target that accepts a paste. The application leaves such
/// actions out of the bar when the paste probe reported that the target cannot accept one.
class PasteRequiringAction : public virtual Action {};

}  // namespace core
