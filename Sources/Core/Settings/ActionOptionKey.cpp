/*
 * Builds one name for both stores: action "a" with option "b" gives "action.a.option.b". Changing
 * the format orphans values already saved.
 */
#include "Core/Settings/ActionOptionKey.hpp"

namespace core {

std::string ActionOptionKey::defaultsKey(std::string_view actionID, std::string_view optionID) {
    std::string name = "action.";
    name.append(actionID).append(".option.").append(optionID);
    return name;
}

std::string ActionOptionKey::keychainAccount(std::string_view actionID, std::string_view optionID) {
    return defaultsKey(actionID, optionID);
}

}  // namespace core
