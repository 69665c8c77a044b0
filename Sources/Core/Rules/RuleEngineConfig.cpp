/*
 * Reads and writes the rules file as JSON text. Both decoders parse the text and go through
 * `rulesArray` to reach the list, then hand each element to `appRuleFromJson`; they differ in
 * whether one bad rule ends the load or is only reported.
 */
#include "Core/Rules/RuleEngineConfig.hpp"

namespace core {

std::string RuleEngineConfig::encode() const { return json::dump(toJson(*this)); }

namespace {

// Returns a reference into `value`, so the parsed document must outlive it; the callers keep it in
// a local or a parameter.
const json::Json& rulesArray(const json::Json& value) {
    json::asObject(value, "rules file");
    if (!json::has(value, "rules")) throw Error(json::kErrorDomain, 2, "Missing value for key \"rules\".");
    const auto& rules = value.at("rules");
    if (!rules.is_array()) throw json::typeMismatch("rules", "an array");
    return rules;
}

}  // namespace

RuleEngineConfig RuleEngineConfig::decode(std::string_view text) {
    return ruleEngineConfigFromJson(json::parseOrThrow(text));
}

RuleEngineConfig RuleEngineConfig::decodeSkippingBadRules(std::string_view text, std::vector<std::string>& skipped) {
    const auto value = json::parseOrThrow(text);
    const auto& rules = rulesArray(value);
    RuleEngineConfig config;
    for (std::size_t index = 0; index < rules.size(); ++index) {
        // The try covers a single rule, so errors from parsing or from a missing "rules" array
        // still reach the caller. Positions count from 1: a failure at index 0 is reported as
        // "rule 1: ...". Entries are appended, and `skipped` is not cleared first.
        try {
            config.rules.push_back(appRuleFromJson(rules[index]));
        } catch (const Error& error) {
            skipped.push_back("rule " + std::to_string(index + 1) + ": " + error.description());
        }
    }
    return config;
}

json::Json toJson(const RuleEngineConfig& config) {
    json::Json rules = json::Json::array();
    for (const auto& rule : config.rules) rules.push_back(toJson(rule));
    return json::Json{{"rules", std::move(rules)}};
}

RuleEngineConfig ruleEngineConfigFromJson(const json::Json& value) {
    const auto& rules = rulesArray(value);
    RuleEngineConfig config;
    config.rules.reserve(rules.size());
    for (const auto& rule : rules) config.rules.push_back(appRuleFromJson(rule));
    return config;
}

}  // namespace core
