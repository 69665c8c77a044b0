#pragma once

#include <signal.h>
#include <sys/types.h>

/// The keeper of a contained child: a forked copy of the application that starts the child and
/// stays its parent. It is a child subreaper, so whatever the child leaves behind (a daemon that
/// forked twice and left its group and session) is adopted by the keeper rather than by init.
///
/// - The child exits on its own: the keeper exits at once the same way (same exit code, or
///   killed by the same signal). What the child started stays running; it is adopted further up.
/// - The keeper receives SIGTERM, SIGINT, SIGHUP or SIGQUIT (the runner's time-out or
///   cancellation, or the application's death through the parent-death signal): it sends
///   SIGTERM to its children and their groups, SIGKILL `fallbackDelay` seconds later, and keeps
///   killing whatever it adopts until it has no child left; then it exits.
/// - The child itself gets SIGKILL when the keeper dies.
///
/// Everything here runs in a forked child of a multi-threaded process: only async-signal-safe
/// calls and no allocation.
namespace core::processkeeper {

/// Runs the keeper loop for `child`, already started by this process, and never returns.
/// `sparedGroups` (two entries, 0 for none) are process groups never signalled as a whole: the
/// application's and the keeper's own. `alreadyEnding` starts the ending at once (the parent
/// died before the keeper could ask to be told).
[[noreturn]] void keep(pid_t child, const pid_t (&sparedGroups)[2], double fallbackDelay, bool alreadyEnding);

/// The signals the keeper waits for; blocked in the keeper before the child is started.
void keeperSignals(sigset_t& set);

}  // namespace core::processkeeper
