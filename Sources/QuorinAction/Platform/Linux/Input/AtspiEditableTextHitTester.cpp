/*
 * Tells whether a press at a screen point lands on editable text, a password field or something
 * else. The X server names the process that owns the point, then a job on the accessibility
 * connection's thread finds that process's window, descends to the deepest object there and climbs
 * a few parents until one is recognised. Failures and time-outs along the way answer
 * PressTarget::other, so a caller cannot tell them from a press outside text.
 */
#include "QuorinAction/Platform/Linux/Input/AtspiEditableTextHitTester.hpp"

#include <atspi/atspi.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "Gleaner/AccessibilityRoles.hpp"
#include "Gleaner/SelectionRetrievalCoordinator.hpp"
#include "QuorinAction/Platform/Linux/Input/AtspiElement.hpp"
#include "QuorinAction/Platform/Linux/Input/AtspiObjectRef.hpp"

namespace app {
namespace {

constexpr double messageTimeout = 0.5;
// A hung application costs one message's time-out, and the test never holds the hold gesture
// longer than this.
constexpr double wholeTestTimeout = 1.0;
// Counted without the object itself: the loop in hitTest runs from 0 to 5 and so classifies up to
// six objects.
constexpr int ancestorsExamined = 5;
// Each step asks one container for its child at the point; real trees are far shallower.
constexpr int descentLimit = 64;

using Ref = AtspiObjectRef;

// The application's window at the point, the active one first.
Ref windowAt(AtspiAccessible* app, gint x, gint y) {
    auto frames = AtspiElement::readChildren(app, messageTimeout);
    std::vector<Ref> owned;
    owned.reserve(frames.size());
    // Each pointer goes into a Ref at once, so every way out of this function releases the windows
    // that are not returned.
    for (auto* frame : frames) owned.emplace_back(frame);
    // Stable, so the other windows keep the order the application gave: A, B (active), C becomes
    // B, A, C.
    std::stable_partition(owned.begin(), owned.end(), [](const Ref& frame) {
        return AtspiElement::hasState(frame.object, ATSPI_STATE_ACTIVE, messageTimeout);
    });
    for (auto& frame : owned) {
        if (!AtspiElement::hasState(frame.object, ATSPI_STATE_SHOWING, messageTimeout)) continue;
        if (!AtspiConnection::beginMessage(messageTimeout)) break;
        AtspiComponent* component = atspi_accessible_get_component_iface(frame.object);
        // The interface is a reference of its own and has to be released here too, when the
        // deadline passes between fetching it and using it.
        if (!component || !AtspiConnection::beginMessage(messageTimeout)) {
            if (component) g_object_unref(component);
            continue;
        }
        GError* error = nullptr;
        const bool inside = atspi_component_contains(component, x, y, ATSPI_COORD_TYPE_SCREEN, &error);
        if (error) g_error_free(error);
        g_object_unref(component);
        if (inside) return std::move(frame);
    }
    return {};
}

// Toolkits answer the direct child at a point; the deepest object takes one question per level.
Ref deepestAt(Ref current, gint x, gint y) {
    // Every level is asked with the same screen coordinates, so nothing is translated on the way
    // down. Running out of time or children is no failure: the deepest object reached so far is
    // the answer.
    for (int depth = 0; depth < descentLimit; ++depth) {
        if (!AtspiConnection::beginMessage(messageTimeout)) break;
        AtspiComponent* component = atspi_accessible_get_component_iface(current.object);
        if (!component) break;
        AtspiAccessible* child = nullptr;
        if (AtspiConnection::beginMessage(messageTimeout)) {
            GError* error = nullptr;
            child = atspi_component_get_accessible_at_point(component, x, y, ATSPI_COORD_TYPE_SCREEN, &error);
            if (error) g_error_free(error);
        }
        g_object_unref(component);
        Ref next(child);
        // An object may answer itself for a point that none of its children covers; going on would
        // repeat the same question up to the limit.
        if (!next || next.object == current.object) break;
        current = std::move(next);
    }
    return current;
}

PressTarget classify(AtspiAccessible* object) {
    const auto role = AtspiElement::readRole(object, messageTimeout);
    if (!role) return PressTarget::other;
    // Decided by the role alone and before the editable check, so a password field is never
    // reported as plain editable text.
    if (*role == gleaner::AccessibilityRoles::secureTextField) return PressTarget::passwordText;
    // AT-SPI gives read-only text views the same roles as fields: the editable state tells them apart.
    if (gleaner::SelectionRetrievalCoordinator::textEvidenceRoles().contains(*role) &&
        AtspiElement::hasState(object, ATSPI_STATE_EDITABLE, messageTimeout)) {
        return PressTarget::editableText;
    }
    return PressTarget::other;
}

PressTarget hitTest(pid_t pid, gint x, gint y) {
    Ref app(AtspiElement::readApplicationOfProcess(pid, messageTimeout));
    if (!app) return PressTarget::other;
    Ref window = windowAt(app.object, x, y);
    if (!window) return PressTarget::other;
    Ref current = deepestAt(std::move(window), x, y);
    // The deepest object may be a part inside a field. If a label in an entry is hit, round 0
    // gives other and round 1, on the entry, gives editableText. An object without a parent leaves
    // current empty, which ends the loop.
    for (int examined = 0; examined <= ancestorsExamined && current; ++examined) {
        if (const auto target = classify(current.object); target != PressTarget::other) return target;
        if (!AtspiConnection::beginMessage(messageTimeout)) break;
        GError* error = nullptr;
        Ref parent(atspi_accessible_get_parent(current.object, &error));
        if (error) g_error_free(error);
        if (parent.object == current.object) break;
        current = std::move(parent);
    }
    return PressTarget::other;
}

}  // namespace

AtspiEditableTextHitTester::AtspiEditableTextHitTester() : AtspiEditableTextHitTester(AtspiConnection::shared()) {}

AtspiEditableTextHitTester::AtspiEditableTextHitTester(std::shared_ptr<AtspiConnection> connection)
    : connection_(std::move(connection)) {}

AtspiEditableTextHitTester::~AtspiEditableTextHitTester() = default;

PressTarget AtspiEditableTextHitTester::target(core::Point point) {
    if (!connection_ || !connection_->isAvailable()) return PressTarget::other;
    std::optional<pid_t> pid;
    {
        // Guards the opening of x11_ on first use; a failed open is not remembered, so the next
        // press tries again. Both locks end with this block and are not held while the
        // accessibility thread is awaited.
        const std::scoped_lock lock(x11Mutex_);
        if (!x11_) x11_ = X11Connection::open();
        if (!x11_) return PressTarget::other;
        const auto displayLock = x11_->lock();
        pid = X11Windows::processAt(x11_->display(), point);
    }
    // Our own windows answer on the main thread, which may be waiting for this very answer.
    if (!pid || *pid == ::getpid()) return PressTarget::other;
    // Rounds to the nearest pixel, halves away from zero: 10.5 becomes 11 and -0.5 becomes -1.
    const auto x = static_cast<gint>(std::lround(point.x));
    const auto y = static_cast<gint>(std::lround(point.y));
    const pid_t owner = *pid;
    // The job takes its values by copy because call may give up waiting while the job still runs,
    // after this function has returned.
    return connection_->call<PressTarget>(wholeTestTimeout, [owner, x, y] { return hitTest(owner, x, y); })
        .value_or(PressTarget::other);
}

}  // namespace app
