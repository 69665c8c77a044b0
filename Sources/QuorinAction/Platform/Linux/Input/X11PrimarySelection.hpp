#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Core/System/LruCache.hpp"
#include "Gleaner/RetrievalServices.hpp"
#include "QuorinAction/Platform/Linux/Input/WindowIdentityResolver.hpp"
#include "QuorinAction/Platform/Linux/Input/X11SelectionTransfer.hpp"
#include "QuorinAction/Platform/Linux/Input/X11WindowAnswers.hpp"
#include "QuorinAction/Platform/Linux/Input/X11Windows.hpp"

namespace app {

/// Reads the PRIMARY selection on a connection of its own: its text (UTF8_STRING, else STRING
/// as Latin-1), the owner's application and the time the owner took it. Blocks for at most
/// `timeout`; any thread, one read at a time.
///
/// The time comes from the XFixes notification of the ownership change, watched from the moment
/// the reader opens. Only for an owner that took PRIMARY before that is the owner asked for its
/// TIMESTAMP target, and its answer counts only as a 32-bit INTEGER or TIMESTAMP: some owners
/// refuse the target, others answer it with the selected text. Without either the time is 0.
///
/// The owner's process and application are kept per owner window while this connection sees no
/// change to the windows they were read from, so a read costs the round trips of a bare one.
/// When the latest notification names an owner kept that way (another process's), its text is
/// asked for at once, and the owner and its answer are confirmed by the reply that ends the
/// transfer; otherwise, or when either changed meanwhile, the server is first asked who owns
/// PRIMARY, and this process's own selection is never asked for.
class X11PrimarySelection {
public:
    /// The selection monitor's limit: larger selections are not read.
    static constexpr std::size_t sizeCap = 10'485'760;
    static constexpr double timeout = 0.5;

    /// Null when there is no X server.
    static std::shared_ptr<X11PrimarySelection> open(std::shared_ptr<WindowIdentityResolver> identities);
    ~X11PrimarySelection();
    X11PrimarySelection(const X11PrimarySelection&) = delete;
    X11PrimarySelection& operator=(const X11PrimarySelection&) = delete;

    /// Nothing when no one owns PRIMARY, when this process does, or when the owner does not
    /// answer in time with text.
    std::optional<gleaner::PrimarySelection> read();

private:
    X11PrimarySelection(std::unique_ptr<X11Connection> connection, std::shared_ptr<WindowIdentityResolver> identities);
    // The connection locked for these.
    /// The read of the owner the notifications name, when it is a foreign one kept; nothing when
    /// that does not apply or could not be confirmed, and the owner must be asked for.
    std::optional<std::optional<gleaner::PrimarySelection>> readKnownOwner(
        Display* display, X11SelectionTransfer::Clock::time_point deadline);
    /// The read that first asks the server who owns PRIMARY.
    std::optional<gleaner::PrimarySelection> readAskingOwner(Display* display,
                                                             X11SelectionTransfer::Clock::time_point deadline);
    /// The current owner's text (UTF8_STRING, else STRING as Latin-1), without its owner or time.
    std::optional<gleaner::PrimarySelection> transfer(Display* display,
                                                      X11SelectionTransfer::Clock::time_point deadline);
    /// The owner's application, and the managed window of its process that named it (0: none
    /// did, so the answer is not kept).
    std::pair<std::optional<std::string>, X11Windows::WindowId> ownerIdentifier(X11Windows::WindowId owner,
                                                                                pid_t pid);

    /// Takes the events queued so far (connection locked): ownership notifications and changes
    /// to the windows kept answers were read from.
    void takeNotifications();
    /// One event of the connection: an ownership notification, or a change to a window a kept
    /// answer was read from.
    void take(const _XEvent& event);

    std::unique_ptr<X11Connection> connection_;
    std::shared_ptr<WindowIdentityResolver> identities_;
    unsigned long window_ = 0;
    unsigned long property_ = 0;
    int fixesEventBase_ = -1;  // -1 without XFixes
    // The owner named by the latest notification, and the server time of that change.
    unsigned long notifiedOwner_ = 0;
    std::uint32_t notifiedTime_ = 0;
    // Counts the notifications that named another owner than the one before.
    std::uint64_t ownerSwitches_ = 0;
    // Hidden owner windows met before, with the managed window of the same process that named
    // their application: toolkits keep one owner window per process.
    core::LruCache<X11Windows::WindowId, X11Windows::WindowId> hiddenOwners_{64};
    // Each owner window's process, and its application when a managed window named it.
    X11WindowAnswers owners_;
};

}  // namespace app
