/*
 * Decides when a URL action is offered and turns its template into a request to open a URL. Rules,
 * when present, decide alone and the pattern is not consulted. perform does not repeat these
 * checks: it uses the match the context brings, or makes one from the selection.
 */
#include "Core/Actions/URLTemplateAction.hpp"

#include "Core/Selection/AppFilter.hpp"
#include "Core/System/Text.hpp"
#include "Core/Utils/TextPlaceholderEngine.hpp"

namespace core {

namespace {

ActionChrome derivedChrome(const std::string& id) {
    ActionChrome::Fields fields;
    fields.badge = ActionChrome::Badge::url();
    fields.source = ActionChrome::Source::extensionPkg(id);
    return ActionChrome(fields);
}

}  // namespace

// derivedChrome must read id_, as the parameter id has been moved from by then. This works because
// the class declares id_ before chrome_, and members are initialised in that order.
URLTemplateAction::URLTemplateAction(std::string id, std::string title, ActionIcon icon,
                                     std::string urlTemplate, std::optional<std::string> regexPattern,
                                     std::optional<ActionChrome> chrome,
                                     std::optional<ExtensionActionRules> rules)
    : id_(std::move(id)),
      title_(std::move(title)),
      icon_(std::move(icon)),
      urlTemplate_(std::move(urlTemplate)),
      regexPattern_(std::move(regexPattern)),
      rules_(std::move(rules)),
      chrome_(chrome ? std::move(*chrome) : derivedChrome(id_)) {}

ActionVisibility::Result URLTemplateAction::visibility(const ActionContext& context) const {
    if (rules_) return rules_->resolveVisibility(context);
    return ActionVisibility::isEnabled(std::nullopt, regexPattern_, std::nullopt, context);
}

bool URLTemplateAction::isEnabled(const ActionContext& context) const {
    if (rules_) return rules_->isEnabled(context);
    return ActionVisibility::enabled(std::nullopt, regexPattern_, std::nullopt, context);
}

std::optional<ActionMatchInfo> URLTemplateAction::matchInfo(const ActionContext& context) const {
    return visibility(context).match;
}

ActionResult URLTemplateAction::perform(const ActionContext& context) const {
    const auto& bundleID = context.selection.sourceApp.bundleIdentifier;
    // The context is const, so a missing match is filled in on a copy. The secondary-click flag is
    // cleared only in that case; a context with its own match keeps it.
    ActionContext filling = context;
    if (!filling.match) {
        const auto trimmed = text::trim(context.selection.text);
        filling.isSecondaryClick = false;
        filling.match = ActionMatchInfo{trimmed, trimmed, {}, bundleID};
    }
    // Parsing comes after filling, so the check covers the finished URL, not the raw template.
    auto url = URL::parse(TextPlaceholderEngine::replacePlaceholders(urlTemplate_, filling, true));
    if (!url) return result::None{};
    // The bundle identifier is dereferenced only once isBrowser has accepted it.
    if (BrowserDetector::isBrowser(bundleID)) return result::OpenURLInApp{std::move(*url), *bundleID};
    return result::OpenURL{std::move(*url)};
}

}  // namespace core
