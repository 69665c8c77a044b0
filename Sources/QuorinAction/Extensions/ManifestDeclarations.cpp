/*
 * Turns parsed manifest declarations into the Core values an action carries. Two paths share small
 * converters: option declarations become typed options, which are then merged across the manifest
 * and one action entry, and an entry's secondary and toast declarations become a delivery. A
 * requirement expression is compiled separately. No state is kept between calls, and input that
 * cannot be used ends in a fallback value or in nothing instead of an error.
 */
#include "QuorinAction/Extensions/ManifestDeclarations.hpp"

#include <map>

#include "Core/Log.hpp"
#include "Core/Selection/Constants.hpp"
#include "Core/System/Text.hpp"
#include "Core/System/URL.hpp"

namespace app {

core::ExtensionOption ManifestDeclarations::makeExtensionOption(const core::ExtensionOptionMetadata& declaration) {
    // Lowercasing comes first because the lookup compares raw values: "STRING" and "string" find
    // the same type, while an unknown word yields nothing and becomes a string option below.
    const auto type = core::fromRaw<core::ExtensionOptionType>(core::text::lowercasedRoot(declaration.type));
    return core::ExtensionOption{
        .identifier = declaration.identifier,
        .label = declaration.label,
        .type = type.value_or(core::ExtensionOptionType::string),
        .defaultValue = declaration.defaultValue,
        .options = declaration.values,
    };
}

// With manifest options [a, b] and entry options [c, b1, c1], where b1 and c1 redeclare b and c,
// the result is [a, b1, c1].
std::vector<core::ExtensionOption> ManifestDeclarations::mergedOptions(
    const std::optional<std::vector<core::ExtensionOptionMetadata>>& manifestOptions,
    const std::optional<std::vector<core::ExtensionOptionMetadata>>& actionOptions) {
    std::vector<core::ExtensionOption> merged;
    if (manifestOptions) {
        for (const auto& declaration : *manifestOptions) merged.push_back(makeExtensionOption(declaration));
    }
    if (!actionOptions || actionOptions->empty()) return merged;

    std::map<std::string, core::ExtensionOption> byIdentifier;
    std::vector<std::string> order;
    for (const auto& declaration : *actionOptions) {
        auto option = makeExtensionOption(declaration);
        // Noted at first sight only, so a repeated identifier keeps its first position while the
        // map below takes its latest declaration.
        if (!byIdentifier.contains(option.identifier)) order.push_back(option.identifier);
        byIdentifier.insert_or_assign(option.identifier, std::move(option));
    }
    for (auto& option : merged) {
        const auto found = byIdentifier.find(option.identifier);
        if (found == byIdentifier.end()) continue;
        option = std::move(found->second);
        // A used override leaves both the map and the order list; otherwise the last loop would
        // append it a second time, already moved from.
        byIdentifier.erase(found);
        std::erase(order, option.identifier);
    }
    for (const auto& identifier : order) merged.push_back(std::move(byIdentifier.at(identifier)));
    return merged;
}

std::optional<core::ValidateExpression> ManifestDeclarations::compiledExpression(
    const core::ExtensionActionMetadata& entry, const std::string& actionID) {
    if (!entry.requirements || !entry.requirements->expression) return std::nullopt;
    const auto& source = *entry.requirements->expression;
    // Trimming serves this blank test alone; the parser gets the untrimmed source.
    if (core::text::trim(source).empty()) return std::nullopt;
    auto parsed = core::ValidateExpression::parse(source);
    if (!parsed.ok()) {
        core::Log::js().error("Enablement expression parse failed for {}: {}", core::pub(actionID),
                              parsed.error().description());
        // The caller gets the same answer as for an entry without an expression, so the log line
        // is the sole trace of the failure.
        return std::nullopt;
    }
    return parsed.value();
}

std::optional<core::ActionDelivery> ManifestDeclarations::delivery(const core::ExtensionActionMetadata& entry) {
    if (!entry.secondary && !entry.toast && !entry.secondaryToast) return std::nullopt;
    core::ActionDelivery delivery;
    // Parts the entry does not declare keep the defaults of a new delivery.
    if (entry.secondary) delivery.secondary = actionResult(*entry.secondary);
    if (entry.toast) delivery.primaryToast = statusFeedback(*entry.toast);
    if (entry.secondaryToast) delivery.secondaryToast = statusFeedback(*entry.secondaryToast);
    return delivery;
}

core::ActionResult ManifestDeclarations::actionResult(const core::ExtensionSecondaryDeclaration& declaration) {
    const auto& type = declaration.type;
    const auto& value = declaration.value;
    if (type == core::Constants::actionTypeCopy) {
        // Without a value the branch returns nothing and control drops to the success at the end,
        // as it does for a URL that does not parse.
        if (value) return core::result::Copy{*value};
    } else if (type == core::Constants::actionTypePaste) {
        if (value) return core::result::Paste{*value};
    } else if (type == core::Constants::actionTypeOpenURL) {
        if (value) {
            if (auto url = core::URL::parse(*value)) return core::result::OpenURL{std::move(*url)};
        }
    } else if (type == "toast") {
        return core::result::Toast{core::StatusFeedback{
            .message = declaration.message.value_or(""),
            .style = core::StatusFeedback::Style::info,
        }};
    } else if (type == "none") {
        return core::result::None{};
    }
    // Also the path of "success" itself, which has no branch of its own.
    return core::result::Success{};
}

core::StatusFeedback ManifestDeclarations::statusFeedback(const core::ExtensionToastDeclaration& declaration) {
    // Set before the style is looked at, so a missing or unknown style needs no branch.
    auto style = core::StatusFeedback::Style::success;
    if (declaration.style) {
        const auto lowered = core::text::lowercasedRoot(*declaration.style);
        if (lowered == "error") style = core::StatusFeedback::Style::error;
        if (lowered == "info") style = core::StatusFeedback::Style::info;
    }
    return core::StatusFeedback{.message = declaration.message, .style = style};
}

}  // namespace app
