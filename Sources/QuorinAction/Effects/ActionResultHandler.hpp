#pragma once

#include <optional>

#include "Core/Actions/ActionResult.hpp"
#include "Core/Selection/RunningApplication.hpp"

namespace app {

/// Carries out the effect of an action result: the clipboard, a paste over the selection, key
/// presses, links, files and notifications. The popup controller hands it every result it does
/// not present itself; whether the popup stays is not decided here.
///
/// Both calls block until the effect is done (a paste until the user's clipboard is back): run
/// them on a worker. `source` is the application the selection came from (its process and
/// window); a paste goes there.
class ActionResultHandler {
public:
    virtual ~ActionResultHandler() = default;

    /// Throws the effect's `core::Error`; a failure result throws its own error.
    virtual void handle(const core::ActionResult& result, const std::optional<core::RunningApplication>& source) = 0;
    /// As `handle`, but a failure is logged, never thrown.
    virtual void handleWithoutDismissal(const core::ActionResult& result,
                                        const std::optional<core::RunningApplication>& source) = 0;
};

}  // namespace app
