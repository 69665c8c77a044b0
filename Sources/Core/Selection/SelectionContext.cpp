/*
 * Moves source details between a running application and a captured selection, and supplies the
 * default behaviour for handing out a remembered selection and for reading text alone.
 */
#include "Core/Selection/SelectionContext.hpp"

namespace core {

const AppPolicyContext& AppPolicyContext::defaultPolicy() {
    static const AppPolicyContext policy{};
    return policy;
}

void setSource(SelectionContext& context, const RunningApplication& application) {
    context.sourceApp = AppIdentity{application.bundleIdentifier, application.localizedName};
    context.sourceProcessIdentifier = application.processIdentifier;
    context.sourceWindow = application.window;
}

RunningApplication sourceApplication(const SelectionContext& context) {
    // Initialised by position, so the order must follow the fields of `RunningApplication`;
    // `isRegular` is not given and stays true.
    return RunningApplication{context.sourceProcessIdentifier, context.sourceApp.bundleIdentifier,
                              context.sourceApp.localizedName, context.sourceWindow};
}

std::optional<RememberedSelection> SelectionMonitoring::synchronousSelection(
    const std::optional<std::string>& bundleIdentifier) const {
    auto latest = latestSelection();
    if (!latest || !bundleIdentifier) return std::nullopt;
    const auto& source = latest->context.sourceApp.bundleIdentifier;
    // A remembered selection without an application id matches no request, even one for the same
    // window.
    if (!source || *source != *bundleIdentifier) return std::nullopt;
    const std::chrono::duration<double> age = std::chrono::system_clock::now() - latest->context.timestamp;
    // Exactly 30 seconds still passes; 30.1 is refused.
    if (age.count() > SelectionMonitoring::selectionMaxAge) return std::nullopt;
    return latest;
}

std::optional<std::string> TextRetrieving::retrieveText(const AppIdentity& app, const AppPolicyContext& policy) {
    auto result = retrieve(app, policy);
    if (!result) return std::nullopt;
    // `result` is a local about to end, so its text is moved out rather than copied.
    return std::move(result->text);
}

}  // namespace core
