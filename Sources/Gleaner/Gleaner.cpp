/*
 * Fronts the retrieval, replacement and monitoring classes with static calls and holds one
 * process-wide configuration behind a mutex. A call settles its configuration first, from the
 * argument or a copy of the stored one, and gives it to a newly built object, so a later
 * setConfiguration does not reach work in progress or a monitor already created. The read
 * overloads all end in the AppIdentity form of retrieveDetails; current supplies the application
 * and cursor itself, and selectedText keeps just the text.
 */
#include "Gleaner/Gleaner.hpp"

#include "Gleaner/SelectionReplacer.hpp"

namespace gleaner {
namespace {

// Guards storedConfiguration and is held only while that value is created, copied or replaced,
// never during a read or a replacement.
std::mutex configLock;
std::optional<SelectionConfiguration> storedConfiguration;  // created on first use

}  // namespace

SelectionConfiguration Gleaner::configuration() {
    const std::scoped_lock lock(configLock);
    // Runs under a non-recursive mutex, so defaultConfiguration must not call back into
    // configuration or setConfiguration: that would deadlock.
    if (!storedConfiguration) storedConfiguration = SelectionConfiguration::defaultConfiguration();
    return *storedConfiguration;
}

void Gleaner::setConfiguration(SelectionConfiguration configuration) {
    const std::scoped_lock lock(configLock);
    // If this runs before the first read of the configuration, the default is never built.
    storedConfiguration = std::move(configuration);
}

SelectionConfiguration Gleaner::resolve(const std::optional<SelectionConfiguration>& configuration) {
    // The class name is needed: the parameter hides the static method of the same name.
    return configuration ? *configuration : Gleaner::configuration();
}

Gleaner::Details Gleaner::retrieveDetails(const AppIdentity& app, const SelectionPolicy& policy, CursorClass cursor,
                                          const std::optional<SelectionConfiguration>& configuration,
                                          bool isSelectAll, bool allowCopyFallback) {
    // The coordinator lives for this one call, so concurrent reads share no coordinator.
    const SelectionRetrievalCoordinator coordinator(resolve(configuration));
    SelectionRetrievalCoordinator::Request request;
    request.policy = policy;
    request.cursor = cursor;
    request.isSelectAll = isSelectAll;
    request.allowCopyFallback = allowCopyFallback;
    request.requireCopyEvidence = true;  // a facade read never copies without a sign of selected text
    return coordinator.retrieveDetails(app, request);
}

Gleaner::Details Gleaner::retrieveDetails(const std::optional<RunningApplication>& app, const SelectionPolicy& policy,
                                          CursorClass cursor,
                                          const std::optional<SelectionConfiguration>& configuration,
                                          bool isSelectAll, bool allowCopyFallback) {
    // An absent application takes the same path; makeAppIdentity receives the optional as it is.
    return retrieveDetails(makeAppIdentity(app), policy, cursor, configuration, isSelectAll, allowCopyFallback);
}

std::optional<SelectionResult> Gleaner::retrieve(const AppIdentity& app, const SelectionPolicy& policy,
                                                 CursorClass cursor,
                                                 const std::optional<SelectionConfiguration>& configuration,
                                                 bool isSelectAll, bool allowCopyFallback) {
    // Callers that need more than the result itself use retrieveDetails with the same arguments.
    return retrieveDetails(app, policy, cursor, configuration, isSelectAll, allowCopyFallback).result;
}

std::optional<SelectionResult> Gleaner::retrieve(const std::optional<RunningApplication>& app,
                                                 const SelectionPolicy& policy, CursorClass cursor,
                                                 const std::optional<SelectionConfiguration>& configuration,
                                                 bool isSelectAll, bool allowCopyFallback) {
    return retrieveDetails(app, policy, cursor, configuration, isSelectAll, allowCopyFallback).result;
}

std::optional<SelectionResult> Gleaner::current(const std::optional<SelectionConfiguration>& configuration) {
    // Resolved before the application and cursor are looked up and passed on as a present value.
    // The inner resolve then returns this copy, so a setConfiguration made in between has no
    // effect on this read.
    const SelectionConfiguration resolved = resolve(configuration);
    const RetrievalServices services = RetrievalServices::platformDefault();
    // Either service may be unset. Without the first the read goes on with no application, without
    // the second with an unknown cursor.
    const auto frontmost = services.frontmostApplication ? services.frontmostApplication() : std::nullopt;
    const CursorClass cursor = services.currentCursor ? services.currentCursor() : CursorClass::unknown;
    // The two flags say that this is not a select-all and that a copy may be tried if the evidence
    // demanded by retrieveDetails is there.
    return retrieveDetails(makeAppIdentity(frontmost), SelectionPolicy::defaultPolicy(), cursor, resolved, false, true)
        .result;
}

std::optional<std::string> Gleaner::selectedText(const std::optional<SelectionConfiguration>& configuration) {
    // Not const, so that the text can be moved out below instead of copied.
    auto result = current(configuration);
    if (!result) return std::nullopt;
    return std::move(result->text);
}

void Gleaner::replace(const std::string& text, const std::optional<std::string>& html,
                      const std::optional<std::string>& rtf, const std::vector<PasteboardFlavor>& flavors,
                      const std::optional<RunningApplication>& app, bool matchStyle, bool restorePasteboard,
                      std::shared_ptr<Clipboard> pasteboard,
                      const std::optional<SelectionConfiguration>& configuration) {
    // The replacer takes over this call's share of the clipboard and is destroyed when the
    // replacement returns or throws.
    const SelectionReplacer replacer(resolve(configuration), std::move(pasteboard));
    replacer.replace(text, html, rtf, flavors, app, matchStyle, restorePasteboard);
}

void Gleaner::replaceSelection(const std::string& text, const std::optional<std::string>& html,
                               const std::optional<std::string>& rtf, const std::vector<PasteboardFlavor>& flavors,
                               const std::optional<RunningApplication>& app, bool matchStyle,
                               bool restorePasteboard) {
    // The absent configuration makes replace resolve the stored one at the time of this call.
    replace(text, html, rtf, flavors, app, matchStyle, restorePasteboard, RetrievalServices::platformDefault().clipboard,
            std::nullopt);
}

std::shared_ptr<GleanerMonitor> Gleaner::monitor(const std::optional<SelectionConfiguration>& configuration,
                                                 std::set<std::string> excludedBundleIDs,
                                                 GleanerMonitor::SelectionHandler onSelection) {
    // The monitor keeps the configuration resolved now. To apply a changed one, create another
    // monitor.
    return GleanerMonitor::create(resolve(configuration), std::move(excludedBundleIDs), std::move(onSelection));
}

}  // namespace gleaner
