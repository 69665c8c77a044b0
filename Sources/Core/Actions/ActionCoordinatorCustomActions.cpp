/*
 * Defines loadCustomActions with an empty body, so calling it changes nothing.
 */
#include "Core/Actions/ActionCoordinator.hpp"

namespace core {

void ActionCoordinator::loadCustomActions() {}

}  // namespace core
