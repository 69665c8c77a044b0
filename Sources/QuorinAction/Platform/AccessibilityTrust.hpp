#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Core/System/Subject.hpp"

namespace app {

/// What the session allows: reading selections and posting key presses need an X11 session
/// with the XTest, XFixes and RECORD extensions, and AT-SPI switched on.
struct AccessibilityStatus {
    /// The reason of a session where nothing can be granted (Wayland).
    static constexpr const char* unsupportedSession = "unsupported session";
    /// What a user in such a session is told.
    static std::string unsupportedSessionExplanation();

    AccessibilityStatus() = default;
    AccessibilityStatus(bool isGranted, std::string why, std::string whatToDo = {})
        : granted(isGranted), reason(std::move(why)), advice(std::move(whatToDo)) {}

    bool granted = false;
    /// Why not, for the user: empty when granted.
    std::string reason;
    /// What the user can do about it: empty when granted or when nothing can be done.
    std::string advice;

    bool operator==(const AccessibilityStatus&) const = default;
};

/// The session's side of the permission: the query and the request.
class AccessibilityTrust {
public:
    virtual ~AccessibilityTrust() = default;
    virtual AccessibilityStatus query() = 0;
    /// Switches on what can be switched on (AT-SPI for the session) and answers a sentence for
    /// the user saying what happened and what is left to do.
    virtual std::string request() = 0;
    /// Calls `onChange` on the main thread whenever the answer may have changed, until the
    /// subscription ends; nothing when the session cannot say, and then the answer is polled.
    virtual std::optional<core::Subscription> watchChanges(std::function<void()> /*onChange*/) {
        return std::nullopt;
    }
};

}  // namespace app
