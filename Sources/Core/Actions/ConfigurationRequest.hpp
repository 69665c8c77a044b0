#pragma once

#include <optional>
#include <string>
#include <vector>

namespace core {

/// A request to open an action's configuration page.
struct ConfigurationRequest {
    std::string actionID;
    std::optional<std::string> reason = std::nullopt;  // why configuration is needed, shown to the user
    std::vector<std::string> missingOptionIDs = {};    // required options that have no value

    bool operator==(const ConfigurationRequest&) const = default;
};

}  // namespace core
