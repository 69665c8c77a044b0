#pragma once

#include "Core/Actions/Action.hpp"

namespace app {

/// The palette limited to one group action's members.
struct SearchScope {
    core::ActionPtr parent;     // the group whose children are searched
    core::ActionList children;  // its members, as the palette lists them
};

}  // namespace app
