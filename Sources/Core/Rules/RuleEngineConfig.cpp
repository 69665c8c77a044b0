#include "Core/Rules/RuleEngineConfig.hpp"

namespace core {

std::string RuleEngineConfig::encode() const { return json::dump(toJson(*this)); }

RuleEngineConfig RuleEngineConfig::decode(std::string_view text) {
    return ruleEngineConfigFromJson(json::parseOrThrow(text));
}

json::Json toJson(const RuleEngineConfig& config) {
    json::Json rules = json::Json::array();
    for (const auto& rule : config.rules) rules.push_back(toJson(rule));
    return json::Json{{"rules", std::move(rules)}};
}

RuleEngineConfig ruleEngineConfigFromJson(const json::Json& value) {
    json::asObject(value, "rules file");
    if (!json::has(value, "rules")) throw Error(json::kErrorDomain, 2, "Missing value for key \"rules\".");
    const auto& rules = value.at("rules");
    if (!rules.is_array()) throw json::typeMismatch("rules", "an array");
    RuleEngineConfig config;
    config.rules.reserve(rules.size());
    for (const auto& rule : rules) config.rules.push_back(appRuleFromJson(rule));
    return config;
}

}  // namespace core
