/*
 * Lets callers that hold a plain Action reach its sub-actions without knowing its concrete type.
 */
#include "Core/Actions/SubActionResolver.hpp"

namespace core {

ActionList SubActionResolver::subActions(const Action& action, const ActionList& actions) const {
    if (const auto* provider = dynamic_cast<const SubActionProviding*>(&action))
        return provider->subActions(actions);
    return {};
}

}  // namespace core
