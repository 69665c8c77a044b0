/*
 * Stands in for the panels, tooltip, input hub and workspace watcher around the hover code, so a
 * test can run that code without a window. The panel fakes keep the latest value of each setter
 * and answer with sizes the test chooses. Nothing happens by itself here: a fade completes when
 * the test calls finishAnimation, and input arrives when it calls send on the hub. The hub refers
 * to its sinks weakly, so whoever asked for a sink decides how long it lives.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/System/Subject.hpp"
#include "QuorinAction/Platform/InputHub.hpp"
#include "QuorinAction/Platform/WorkspaceWatcher.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupPorts.hpp"
#include "QuorinAction/UI/Popup/Controllers/SubBarPanelPort.hpp"
#include "QuorinAction/UI/Popup/Controllers/TooltipPanelPort.hpp"

// Fakes of the sub-bar's and the tooltip's windows and of the desktop's input, for the tests of
// hover, the sub-bar and dismissal. Each exposes what it was asked.

namespace popuptest {

/// The sub-bar's panel without a window: content, frame and visibility as asked.
class FakeSubBarPanel final : public app::SubBarPanelPort {
public:
    void present(Content value) override {
        content = std::move(value);
        ++presents;
    }
    // Drops the content alone: visibility, frame and the count of presents stay, so a test can
    // tell a removal from a hide.
    void removeContent() override { content.reset(); }
    core::Size fittingSize() const override { return size; }
    core::Rect frame() const override { return frame_; }
    void setFrame(const core::Rect& value) override {
        frame_ = value;
        ++frameSets;
    }
    bool isVisible() const override { return visible; }
    void orderFrontWithoutActivation() override { visible = true; }
    void orderOut() override { visible = false; }
    void setHorizontalAnchor(app::PopupHorizontalAnchor value) override { anchor = value; }

    std::optional<Content> content;
    // Answered by fittingSize whatever the content is; set it before the code under test measures
    // the panel.
    core::Size size{200, 86};
    bool visible = false;
    app::PopupHorizontalAnchor anchor = app::PopupHorizontalAnchor::none;
    int presents = 0;
    int frameSets = 0;

private:
    core::Rect frame_{};
};

/// The tooltip's panel: fades finish when the test says so.
class FakeTooltipPanel final : public app::TooltipPanelPort {
public:
    core::Size layout(const Content& value) override {
        content = value;
        return size;
    }
    void setFrame(const core::Rect& value) override { frame = value; }
    bool isVisible() const override { return visible; }
    void orderFront() override { visible = true; }
    void orderOut() override { visible = false; }
    double alpha() const override { return alpha_; }
    void setAlpha(double value) override { alpha_ = value; }
    // Records the fade without running a clock. A second fade started before finishAnimation
    // replaces the pending completion, so the first one's completion is not called.
    void animateAlpha(double target, double seconds, std::function<void()> completion) override {
        animations.push_back({target, seconds});
        // The animation's model value is the target at once, as a window's alpha animator has it.
        alpha_ = target;
        pending = std::move(completion);
    }
    // Empties pending before the call, because the completion may start another fade; that fade's
    // completion then stays pending for the next finishAnimation. Without a pending completion
    // this does nothing.
    void finishAnimation() {
        if (auto done = std::exchange(pending, {})) done();
    }

    std::optional<Content> content;
    core::Size size{80, 20};
    core::Rect frame{};
    bool visible = false;
    // Target alpha and seconds of each fade, in the order they were asked for.
    std::vector<std::pair<double, double>> animations;
    std::function<void()> pending;

private:
    double alpha_ = 1;
};

/// Records tooltip requests.
class RecordingTooltip final : public app::PopupTooltipControlling {
public:
    void hide() override { ++hides; }
    void show(const app::TooltipRequest& request) override { shown.push_back(request); }
    std::vector<app::TooltipRequest> shown;
    int hides = 0;
};

/// An input hub whose sinks the test feeds by hand.
class FakeInputHub final : public app::InputHub {
public:
    class FakeSink final : public Sink {
    public:
        explicit FakeSink(Needs value, bool startsOK) : needs_(value), startsOK_(startsOK) {}
        bool start(gleaner::GestureEventSource::Sink sink) override {
            // A refused start leaves the handler empty, so the sink neither counts as running nor
            // receives events.
            if (!startsOK_) return false;
            handler = std::move(sink);
            return true;
        }
        void stop() override { handler = nullptr; }
        void setNeeds(Needs value) override { needs_ = value; }
        Needs needs() const override { return needs_; }
        // Doubles as the running state: set by a successful start, emptied by stop.
        gleaner::GestureEventSource::Sink handler;

    private:
        Needs needs_;
        bool startsOK_;
    };

    std::shared_ptr<Sink> makeSink(Needs needs) override {
        // The sink copies startsOK as it is made, so a later change affects only sinks made
        // afterwards.
        auto sink = std::make_shared<FakeSink>(needs, startsOK);
        sinks.push_back(sink);
        return sink;
    }
    /// The sinks that run now.
    std::size_t running() const {
        std::size_t n = 0;
        for (const auto& sink : sinks) {
            // Locking skips sinks whose owner has let them go; their expired entries stay in the
            // list.
            if (auto held = sink.lock(); held && held->handler) ++n;
        }
        return n;
    }
    // Delivers in the order the sinks were made and does not consult their needs, so a test sends
    // only events that the sink would have asked for.
    void send(const gleaner::GestureEvent& event) {
        for (const auto& sink : sinks) {
            if (auto held = sink.lock(); held && held->handler) held->handler(event);
        }
    }

    bool startsOK = true;
    std::vector<std::weak_ptr<FakeSink>> sinks;
};

class FakeWorkspace final : public app::WorkspaceWatcher {
public:
    const core::Published<std::optional<WindowId>>& activeWindow() const override { return active; }
    const core::Published<std::optional<std::uint32_t>>& currentDesktop() const override { return desktop; }
    core::Published<std::optional<WindowId>> active;
    // Starts as a known desktop, number 0, rather than as an empty optional.
    core::Published<std::optional<std::uint32_t>> desktop{0u};
};

}  // namespace popuptest
