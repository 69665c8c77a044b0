/*
 * Walks a manifest's actions and raises a flag for each kind of ability found, descending into
 * groups. Flags are only ever raised during the walk, so order and repeated actions do not matter.
 * The summary flag is derived from the others once the walk is done.
 */
#include "Core/Extensions/Trust/ExtensionRiskProfile.hpp"

namespace core {
namespace {

void collect(const std::vector<ExtensionActionMetadata>& actions, ExtensionRiskProfile& traits) {
    for (const auto& action : actions) {
        switch (action.kind()) {
            case ExtensionActionKind::url:
            case ExtensionActionKind::webSearch:
                traits.opensURLs = true;
                break;
            case ExtensionActionKind::js:
                traits.runsCode = true;
                // A missing isAsync counts as false.
                if (action.isAsync.value_or(false)) traits.scriptNetwork = true;
                break;
            case ExtensionActionKind::applescript:
                traits.runsCode = true;
                traits.appAutomation = true;
                break;
            case ExtensionActionKind::shellInline:
            case ExtensionActionKind::scriptFile:
                traits.runsCode = true;
                break;
            case ExtensionActionKind::textSnippet:
                break;
            case ExtensionActionKind::keyPress:
            case ExtensionActionKind::shortcut:
                traits.keyboard = true;
                break;
            case ExtensionActionKind::service:
                traits.appAutomation = true;
                break;
            case ExtensionActionKind::group:
                // Sub-actions write to the same profile, so a nested action weighs as much as a
                // top-level one.
                if (action.subActions) collect(*action.subActions, traits);
                break;
        }
    }
}

}  // namespace

ExtensionRiskProfile::ExtensionRiskProfile(const ExtensionMetadata& manifest) {
    collect(manifest.actions, *this);
    // Must follow the collection. It is also true for a manifest with no actions or only text
    // snippets, where opensURLs stays false.
    urlOnly = !runsCode && !scriptNetwork && !keyboard && !appAutomation;
}

}  // namespace core
