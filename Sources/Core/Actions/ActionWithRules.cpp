/*
 * Applies stored enablement rules through the shared visibility test and converts them to and from
 * JSON. Rules just read back skip the expression step until a compiled expression is supplied.
 */
#include "Core/Actions/ActionWithRules.hpp"

namespace core {

ActionVisibility::Result ExtensionActionRules::resolveVisibility(const ActionContext& context) const {
    return ActionVisibility::isEnabled(requirements, legacyRegex, compiledExpression, context);
}

bool ExtensionActionRules::isEnabled(const ActionContext& context) const {
    return ActionVisibility::enabled(requirements, legacyRegex, compiledExpression, context);
}

json::Json toJson(const ExtensionActionRules& rules) {
    json::Json object = json::Json::object();
    if (rules.requirements) object["requirements"] = toJson(*rules.requirements);
    json::setOptional(object, "legacyRegex", rules.legacyRegex);
    return object;
}

ExtensionActionRules extensionActionRulesFromJson(const json::Json& value) {
    json::asObject(value, "rules");
    ExtensionActionRules rules;
    // Without this key the requirements stay unset, which is not the same as no restriction: the
    // visibility test then insists on a non-blank selection.
    if (json::has(value, "requirements"))
        rules.requirements = actionRequirementsFromJson(value.at("requirements"));
    rules.legacyRegex = json::optional<std::string>(value, "legacyRegex");
    return rules;
}

}  // namespace core
