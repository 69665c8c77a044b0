/*
 * Carries a retrieval from Core's types into the library and its answer back. The path runs
 * through `retrieveDetails`: the Core policy is converted, packed with the call's arguments into a
 * request, handed to the coordinator, and the selection found becomes a `core::TextResult`.
 * `retrieve` is the same path with editability and strategy dropped. `coordinator` works in the
 * opposite direction, wrapping a copy capture that speaks Core so that the library can call it.
 */
#include "Gleaner/SelectionBridge.hpp"

namespace gleaner {

// The retrieval mode crosses by raw value, so both enums must keep their raw values in step. A
// value the library does not know becomes `axTextControl`.
SelectionPolicy SelectionBridge::policy(const core::AppPolicyContext& context) {
    const auto strategy = core::fromRaw<SelectionStrategy>(core::toRaw(context.retrievalMode))
                              .value_or(SelectionStrategy::axTextControl);
    // Four neighbouring bools go by position: a swapped pair would still compile and silently
    // change the rule.
    return SelectionPolicy::fromRule(context.disabled, context.hotkeyOnly, context.denyPaste, context.useMenuCopy,
                                     strategy, context.gate);
}

// `formattedText()` may take the text from the HTML or RTF, so the Core text can differ from
// `result.text`.
core::TextResult SelectionBridge::textResult(const SelectionResult& result) {
    return core::TextResult{result.formattedText(), result.bounds, result.html, result.rtf, result.flavors};
}

SelectionBridge::Details SelectionBridge::retrieveDetails(const SelectionRetrievalCoordinator& coordinator,
                                                          const core::AppIdentity& app,
                                                          const core::AppPolicyContext& policy,
                                                          core::CursorClass cursor, bool isSelectAll,
                                                          bool allowCopyFallback, bool requireCopyEvidence,
                                                          std::optional<std::uint32_t> gestureTime,
                                                          SelectionRetrievalCoordinator::Gesture gesture,
                                                          std::optional<std::uint32_t> lastInputTime) {
    SelectionRetrievalCoordinator::Request request;
    // The parameter `policy` hides the member function of that name here, so the call has to be
    // qualified.
    request.policy = SelectionBridge::policy(policy);
    request.cursor = cursor;
    request.isSelectAll = isSelectAll;
    request.allowCopyFallback = allowCopyFallback;
    request.requireCopyEvidence = requireCopyEvidence;
    request.gestureTime = gestureTime;
    request.gesture = gesture;
    request.lastInputTime = lastInputTime;
    const auto details = coordinator.retrieveDetails(app, request);
    // Editability is passed on even when nothing was read.
    if (!details.result) return {std::nullopt, details.isEditable, std::nullopt};
    return {textResult(*details.result), details.isEditable, details.result->strategy};
}

std::optional<core::TextResult> SelectionBridge::retrieve(const SelectionRetrievalCoordinator& coordinator,
                                                          const core::AppIdentity& app,
                                                          const core::AppPolicyContext& policy,
                                                          core::CursorClass cursor, bool isSelectAll,
                                                          bool allowCopyFallback, bool requireCopyEvidence) {
    // The gesture arguments keep their defaults: no times and an `unknown` gesture.
    return retrieveDetails(coordinator, app, policy, cursor, isSelectAll, allowCopyFallback, requireCopyEvidence)
        .result;
}

SelectionRetrievalCoordinator SelectionBridge::coordinator(RetrievalServices services,
                                                           CoreCopyCapture copyCapture,
                                                           const SelectionConfiguration& configuration) {
    // An empty capture leaves whatever `services.copyCapture` already held.
    if (copyCapture) {
        // The closure owns the capture, so it can outlive this call.
        services.copyCapture = [copyCapture = std::move(copyCapture)](
                                   const std::function<void()>& trigger) -> std::optional<SelectionResult> {
            auto copied = copyCapture(trigger);
            if (!copied) return std::nullopt;
            // Fields go by position in `SelectionResult`'s order. The empty braces drop any
            // flavors the copy had, and the result names no source application and is not
            // editable.
            return SelectionResult{std::move(copied->text), copied->bounds, std::move(copied->html),
                                   std::move(copied->rtf), {}, std::nullopt, SelectionStrategy::keyboardCopy, false};
        };
    }
    // The services are moved only after the capture is replaced, so the coordinator receives the
    // wrapped one.
    return SelectionRetrievalCoordinator(configuration, std::move(services));
}

// Starting from the member initialisers rather than `defaultConfiguration()` keeps the environment
// from turning rich capture on.
SelectionConfiguration SelectionBridge::replacementConfiguration(double restoreDelay) {
    SelectionConfiguration configuration;  // the fixed defaults, rich capture off
    configuration.pasteboardDeliveryRestoreDelay = restoreDelay;
    return configuration;
}

}  // namespace gleaner
