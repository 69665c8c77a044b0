#pragma once

#include <string>
#include <string_view>

namespace core {

/// Names under which an action's option values are kept: "action." + action id + ".option." +
/// option id, both for the settings and for the secret store's account of a secret option.
struct ActionOptionKey {
    ActionOptionKey() = delete;

    static std::string defaultsKey(std::string_view actionID, std::string_view optionID);
    static std::string keychainAccount(std::string_view actionID, std::string_view optionID);
};

}  // namespace core
