#pragma once

#include <memory>
#include <mutex>

#include "QuorinAction/Platform/Linux/Input/AtspiConnection.hpp"
#include "QuorinAction/Platform/Linux/Input/X11Windows.hpp"
#include "QuorinAction/Platform/EditableTextHitTesting.hpp"

namespace app {

/// What lies under a screen point, over AT-SPI: the application whose window is on top at the
/// point is asked for its deepest accessible object there, and that object and at most 5 of its
/// ancestors are searched for an editable text field or a password field. Each accessibility
/// message waits at most 0.5 s and the whole test at most a second, so a hung application costs
/// one time-out. Anything unreadable (no X server, no accessibility bus, no window, an
/// application without an accessibility tree) answers `other`. Any thread; blocks.
class AtspiEditableTextHitTester : public EditableTextHitTesting {
public:
    /// Over the process's shared accessibility connection.
    AtspiEditableTextHitTester();
    explicit AtspiEditableTextHitTester(std::shared_ptr<AtspiConnection> connection);
    ~AtspiEditableTextHitTester() override;

    /// `point` in X root-window coordinates (top-left origin).
    PressTarget target(core::Point point) override;

private:
    std::shared_ptr<AtspiConnection> connection_;
    std::mutex x11Mutex_;
    std::unique_ptr<X11Connection> x11_;  // opened on first use
};

}  // namespace app
