#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Core/Rules/AppRule.hpp"
#include "Core/System/Json.hpp"

namespace core {

/// The rules file: {"rules": [ ... ]}.
struct RuleEngineConfig {
    std::vector<AppRule> rules;

    bool operator==(const RuleEngineConfig&) const = default;

    /// Compact JSON text.
    std::string encode() const;
    /// Throws core::Error when the text is not JSON, "rules" is missing or any rule is malformed.
    static RuleEngineConfig decode(std::string_view text);
    /// As `decode`, except that a rule that does not decode is skipped, its position and error
    /// added to `skipped`, and the others load.
    static RuleEngineConfig decodeSkippingBadRules(std::string_view text, std::vector<std::string>& skipped);
};

json::Json toJson(const RuleEngineConfig& config);
/// Throws core::Error as `RuleEngineConfig::decode`.
RuleEngineConfig ruleEngineConfigFromJson(const json::Json& value);

}  // namespace core
