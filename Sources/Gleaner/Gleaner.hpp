#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "Gleaner/AppIdentity.hpp"
#include "Gleaner/GleanerLogging.hpp"
#include "Gleaner/PasteboardFlavor.hpp"
#include "Gleaner/Platform/Clipboard.hpp"
#include "Gleaner/GleanerMonitor.hpp"
#include "Gleaner/SelectionConfiguration.hpp"
#include "Gleaner/SelectionPolicy.hpp"
#include "Gleaner/SelectionRetrievalCoordinator.hpp"
#include "Gleaner/SelectionResult.hpp"

namespace gleaner {

/// The library's entry points for clients that do not assemble its parts: a package-wide
/// configuration that stands in for an absent configuration argument, the log hook, and reads of
/// the selection. Every read demands text-selection evidence before a copy. Reads block their
/// calling thread: call them from a worker. Each builds a fresh coordinator over the platform's
/// services; nothing is cached between calls.
class Gleaner {
public:
    using Details = SelectionRetrievalCoordinator::Details;

    Gleaner() = delete;

    /// The stored configuration; `defaultConfiguration()` until set. Any thread; whole values.
    static SelectionConfiguration configuration();
    static void setConfiguration(SelectionConfiguration configuration);

    static GleanerLogging::Hook logger() { return GleanerLogging::logger(); }
    static void setLogger(GleanerLogging::Hook hook) { GleanerLogging::setLogger(std::move(hook)); }

    /// The selection of the frontmost application, under the default policy and the live cursor.
    static std::optional<SelectionResult> current(const std::optional<SelectionConfiguration>& configuration);
    /// The text of `current`.
    static std::optional<std::string> selectedText(const std::optional<SelectionConfiguration>& configuration);

    static Details retrieveDetails(const AppIdentity& app, const SelectionPolicy& policy, CursorClass cursor,
                                   const std::optional<SelectionConfiguration>& configuration, bool isSelectAll,
                                   bool allowCopyFallback);
    static Details retrieveDetails(const std::optional<RunningApplication>& app, const SelectionPolicy& policy,
                                   CursorClass cursor, const std::optional<SelectionConfiguration>& configuration,
                                   bool isSelectAll, bool allowCopyFallback);
    static std::optional<SelectionResult> retrieve(const AppIdentity& app, const SelectionPolicy& policy,
                                                   CursorClass cursor,
                                                   const std::optional<SelectionConfiguration>& configuration,
                                                   bool isSelectAll, bool allowCopyFallback);
    static std::optional<SelectionResult> retrieve(const std::optional<RunningApplication>& app,
                                                   const SelectionPolicy& policy, CursorClass cursor,
                                                   const std::optional<SelectionConfiguration>& configuration,
                                                   bool isSelectAll, bool allowCopyFallback);

    /// Replaces the selection of `app` (the frontmost application when absent) through a fresh
    /// selection replacer with the platform's closures; its `GleanerError`s pass through. Blocks
    /// until the clipboard is settled: call it from a worker.
    static void replace(const std::string& text, const std::optional<std::string>& html,
                        const std::optional<std::string>& rtf, const std::vector<PasteboardFlavor>& flavors,
                        const std::optional<RunningApplication>& app, bool matchStyle, bool restorePasteboard,
                        std::shared_ptr<Clipboard> pasteboard,
                        const std::optional<SelectionConfiguration>& configuration);
    /// `replace` with the general clipboard and the stored configuration.
    static void replaceSelection(const std::string& text, const std::optional<std::string>& html,
                                 const std::optional<std::string>& rtf, const std::vector<PasteboardFlavor>& flavors,
                                 const std::optional<RunningApplication>& app, bool matchStyle,
                                 bool restorePasteboard);

    /// A new selection watcher over the resolved configuration; not started. Main thread.
    static std::shared_ptr<GleanerMonitor> monitor(const std::optional<SelectionConfiguration>& configuration,
                                                   std::set<std::string> excludedBundleIDs,
                                                   GleanerMonitor::SelectionHandler onSelection);

private:
    /// The given configuration, else one copy of the stored one taken now.
    static SelectionConfiguration resolve(const std::optional<SelectionConfiguration>& configuration);
};

}  // namespace gleaner
