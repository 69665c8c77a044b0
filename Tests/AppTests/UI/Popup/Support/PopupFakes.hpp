/*
 * Surrounds the popup controller with in-memory ports, so a test can drive it and then read what
 * it did. Fakes built with the same journal append short entries such as "panel.orderFront" or
 * "toast.hide" to one vector, which gives the order of calls between them. Screens, actions and
 * the paste probe answer from public fields that the test fills beforehand. Inline evaluations are
 * only queued, and the test decides when, or whether, their callbacks run.
 */
#pragma once

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QuorinAction/UI/Popup/Model/PopupModeStore.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupPorts.hpp"
#include "QuorinAction/UI/Popup/Model/PopupPanelFrameRule.hpp"
#include "QuorinAction/UI/Popup/Model/PopupPanelState.hpp"

// Fakes of the popup controller's ports. Each records what it was asked into one shared
// journal, so a test can check the order of calls across ports, and exposes its state.

namespace popuptest {

using Journal = std::shared_ptr<std::vector<std::string>>;

// Copies of the pointer share one vector, so a test makes one journal and passes it to each fake
// whose calls it wants to compare. A second call starts an unrelated list.
inline Journal makeJournal() { return std::make_shared<std::vector<std::string>>(); }

/// A panel without a window: its state and frame follow the model's panel rule.
class FakePanel final : public app::PopupPanelPort {
public:
    explicit FakePanel(Journal journal) : journal_(std::move(journal)) {}

    core::Rect frame() const override { return frame_; }
    // Hands the request, the current frame and the panel state to the rule, so the frame kept may
    // differ from the one asked for. The flag is ignored, and frameSets counts the call even if
    // the frame stays the same.
    void setFrame(const core::Rect& frame, bool) override {
        frame_ = app::PopupPanelFrameRule::setFrame(frame, frame_, state);
        ++frameSets;
        note("panel.setFrame");
    }
    bool isVisible() const override { return visible; }
    void orderFrontWithoutActivation() override {
        visible = true;
        note("panel.orderFront");
    }
    // Gives up the keyboard silently: onResignKey is not called here, only from resignKey.
    void orderOut() override {
        visible = false;
        isKey = false;
        note("panel.orderOut");
    }
    // Withdrawing the permission takes the keyboard away at once and without the callback.
    // Granting it does not make the panel key; that takes a makeKeyAndOrderFront afterwards.
    void setAllowsKey(bool value) override {
        state.allowsKey = value;
        if (!value) isKey = false;
        note(value ? "panel.allowsKey" : "panel.disallowsKey");
    }
    void makeKeyAndOrderFront() override {
        visible = true;
        // Without the permission the panel still comes to the front but is not key, so
        // setAllowsKey(true) has to come first.
        isKey = state.allowsKey;
        note("panel.makeKey");
    }
    // This and the anchor, cap and pin setters below leave no journal entry and do not move the
    // frame; they change the state that the next setFrame passes to the rule.
    void setPinBottomEdgeOnResize(bool value) override { state.pinBottomEdgeOnResize = value; }
    bool pinsBottomEdgeOnResize() const override { return state.pinBottomEdgeOnResize; }
    void setReleasesBottomPinAfterGrowth(bool value) override { state.releasesBottomPinAfterGrowth = value; }
    void setHorizontalAnchor(app::PopupHorizontalAnchor value) override { state.horizontalAnchor = value; }
    void setHeightCap(double value) override { state.heightCap = value; }
    void endUserDrag() override {
        state.endUserDrag();
        note("panel.endUserDrag");
    }
    void setIgnoresMouseEvents(bool value) override { ignoresMouse = value; }
    void setScreen(std::optional<std::size_t> screen, std::optional<core::Rect> workArea) override {
        state.screen = screen;
        state.workArea = workArea;
    }
    // Answers the work area last given to setScreen, or nothing if there was none; it does not
    // look at the frame.
    std::optional<core::Rect> screenVisibleFrame() const override { return state.workArea; }
    // A plain shift by the frame's origin, with no scaling or flipping: with the frame at (100,
    // 50), content point (10, 5) is screen point (110, 55). screenToContent is the exact reverse.
    core::Point contentToScreen(core::Point p) const override { return {p.x + frame_.origin.x, p.y + frame_.origin.y}; }
    core::Point screenToContent(core::Point p) const override { return {p.x - frame_.origin.x, p.y - frame_.origin.y}; }
    bool isKeyWindow() const override { return isKey; }
    bool isAwaitingKeyboard() const override { return awaitingKeyboard; }
    bool holdsKeyboard() const override { return holdsKeyboardNow; }
    void setOnResignKey(std::function<void()> value) override { onResignKey = std::move(value); }
    /// Another window takes the keyboard, as the window system would report it.
    void resignKey() {
        // The flag is cleared before the callback, so code running in it already sees a panel that
        // is not key. A second call in a row finds the flag false and reports nothing.
        const bool was = std::exchange(isKey, false);
        if (was && state.allowsKey && onResignKey) onResignKey();
    }

    app::PopupPanelState state;
    bool visible = false;
    bool isKey = false;
    /// Set by a test: the window system has not given the keyboard yet.
    bool awaitingKeyboard = false;
    /// Set by a test: the window system last told the panel it holds the keyboard.
    bool holdsKeyboardNow = false;
    std::function<void()> onResignKey;
    bool ignoresMouse = false;
    int frameSets = 0;

private:
    void note(const std::string& what) { journal_->push_back(what); }
    Journal journal_;
    core::Rect frame_{};
};

/// One 1920 x 1080 screen at scale 1 unless the test lays out others.
class FakeScreens final : public app::PopupScreens {
public:
    app::ScreenSpace screenSpace() const override { return app::ScreenSpace(screens); }
    // The two rectangles are equal, so a test that needs them to differ, or needs several screens,
    // replaces the vector before the controller asks.
    std::vector<app::ScreenSpace::Screen> screens{{{{0, 0}, {1920, 1080}}, {{0, 0}, {1920, 1080}}, 1}};
};

class FakeFocus final : public app::PopupFocus {
public:
    explicit FakeFocus(Journal journal) : journal_(std::move(journal)) {}
    std::optional<core::RunningApplication> frontmost() override { return front; }
    bool isOwnApplicationActive() const override { return ownActive; }
    // Only records the request: front and ownActive keep their values, so a test that expects the
    // switch to show must set them itself.
    void reactivate(const core::RunningApplication& application) override {
        reactivated.push_back(application);
        journal_->push_back("focus.reactivate");
    }

    std::optional<core::RunningApplication> front;
    bool ownActive = false;
    std::vector<core::RunningApplication> reactivated;

private:
    Journal journal_;
};

/// A bar list ordered as the catalogue orders its own: classified, no contextual action leading.
/// Counts the questions about each position's groups in `asked`, when given.
class UnledBarList final : public core::BarActionList {
public:
    // The map is borrowed, not owned, and must outlive this list. A null pointer turns the
    // counting off.
    explicit UnledBarList(std::shared_ptr<core::BarActionList> list, std::map<std::size_t, int>* asked = nullptr)
        : list_(std::move(list)), asked_(asked) {}
    const core::ActionPtr* at(std::size_t position) override { return list_->at(position); }
    // Zero rather than an empty optional: the count is known, and no action leads.
    std::optional<std::size_t> leadingCount() override { return 0; }
    bool isListedMember(std::size_t position) override {
        // Both group questions add to the same entry: isListedMember(3) followed by
        // hasListedMember(3) leaves 2 under key 3. A position nobody asked about has no entry, so
        // the map's size is the number of positions asked about.
        if (asked_) ++(*asked_)[position];
        return list_->isListedMember(position);
    }
    bool hasListedMember(std::size_t position) override {
        if (asked_) ++(*asked_)[position];
        return list_->hasListedMember(position);
    }
    // From here on the questions pass straight to the wrapped list and are not counted.
    core::ActionPtr firstCompletionProvider() override { return list_->firstCompletionProvider(); }
    core::ActionList inlineActions() override { return list_->inlineActions(); }
    core::ActionList inlineActionsBefore(std::size_t count) override { return list_->inlineActionsBefore(count); }
    const core::ActionList& all() override { return list_->all(); }

private:
    std::shared_ptr<core::BarActionList> list_;
    std::map<std::size_t, int>* asked_;
};

class FakeActionSource final : public app::PopupActionSource {
public:
    // The context is ignored, so each request gets the same list until the test changes bar.
    core::ActionList resolveActions(const core::ActionContext&) override { return bar; }
    core::ActionList searchCatalog(const core::ActionContext&) override {
        ++catalogueRequests;
        return catalogue;
    }
    std::shared_ptr<core::BarActionList> barActions(std::shared_ptr<const core::ActionContext> context,
                                                    bool pasteTargets) override {
        // Named with its class because an unqualified call would come back to this override and
        // recurse without end.
        auto list = PopupActionSource::barActions(std::move(context), pasteTargets);
        if (!classified) return list;
        // The list keeps a pointer to this source's map, so the source must outlive each list it
        // hands out. Counts from successive lists add up in that one map; clear it between
        // measurements.
        return std::make_shared<UnledBarList>(std::move(list), &groupQuestions);
    }
    core::ActionList bar;
    core::ActionList catalogue;
    int catalogueRequests = 0;
    /// The bar answered as the catalogue's lists are: ordered, with its contextual ones leading.
    bool classified = false;
    /// By position of the classified lists: how often a reader asked about its groups.
    std::map<std::size_t, int> groupQuestions;
};

/// Inline results: prewarmed and synchronous answers from tables, asynchronous ones held until
/// the test delivers them.
class FakeInlineResults final : public app::InlineResultEvaluating {
public:
    // One evaluation that was asked for and not answered. The test answers by calling onResult;
    // the timeout is only recorded and does not run out.
    struct Pending {
        std::string actionID;
        std::string sessionID;
        double timeout;
        OnResult onResult;
    };

    explicit FakeInlineResults(Journal journal) : journal_(std::move(journal)) {}

    std::optional<std::string> prewarmedResult(const core::Action& action, std::uint64_t) override {
        const auto found = prewarmed.find(action.id());
        // An action without an entry in the table answers nothing, which a test can tell from an
        // entry holding an empty string.
        return found == prewarmed.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<std::string> evaluateSynchronous(const core::Action& action, const core::ActionContext&) override {
        const auto found = synchronous.find(action.id());
        return found == synchronous.end() ? std::nullopt : std::optional(found->second);
    }
    void startEvaluation(const core::ActionPtr& action, const core::ActionContext&, const std::string& sessionID,
                         double timeout, OnResult onResult) override {
        pending.push_back({action->id(), sessionID, timeout, std::move(onResult)});
    }
    // Leaves the session's entries in pending, so a test can still deliver a late answer after the
    // cancellation and check what becomes of it.
    void cancelSession(const std::string& sessionID) override {
        cancelled.push_back(sessionID);
        journal_->push_back("inline.cancelSession");
    }
    void endSession(const std::string& sessionID) override {
        ended.push_back(sessionID);
        journal_->push_back("inline.endSession");
    }
    /// While `awaiting`, every run asking for a running evaluation waits for `finish`.
    bool awaitRunning(const std::string&, const std::string&, OnResult onResult) override {
        // The callback is dropped uncalled here; false tells the caller that there is no running
        // evaluation to wait for.
        if (!awaiting) return false;
        awaited.push_back(std::move(onResult));
        return true;
    }
    void finish(const std::optional<std::string>& text) {
        // The callbacks are moved out first, because one of them may call awaitRunning again; the
        // new one then waits for the next finish instead of growing the vector being walked. Each
        // callback gets the same text, or none. The awaiting flag is left as it was.
        auto callbacks = std::move(awaited);
        awaited.clear();
        for (auto& callback : callbacks) callback(text);
    }
    bool awaiting = false;
    std::vector<OnResult> awaited;

    std::map<std::string, std::string> prewarmed;
    std::map<std::string, std::string> synchronous;
    std::vector<Pending> pending;
    std::vector<std::string> cancelled;
    std::vector<std::string> ended;

private:
    Journal journal_;
};

class FakePaletteRows final : public app::PaletteRowSwitch {
public:
    explicit FakePaletteRows(Journal journal) : journal_(std::move(journal)) {}
    // Journals each call, even one that repeats the current value, so redundant switches show up
    // in the order.
    void setActive(bool value) override {
        active = value;
        journal_->push_back(value ? "rows.on" : "rows.off");
    }
    bool active = false;

private:
    Journal journal_;
};

class FakeToast final : public app::PopupToastControlling {
public:
    explicit FakeToast(Journal journal) : journal_(std::move(journal)) {}
    std::optional<core::StatusFeedback> currentFeedback() const override { return feedback; }
    bool isLoading() const override { return loading; }
    // Counts and journals even when no toast is up. The cancel callback is kept and not called,
    // and the shown history stays.
    void hide() override {
        feedback.reset();
        loading = false;
        ++hides;
        journal_->push_back("toast.hide");
    }
    void show(const core::StatusFeedback& value, std::optional<core::Rect> anchor, OnCancel cancel) override {
        feedback = value;
        loading = value.isLoading;
        shown.push_back(value);
        anchors.push_back(anchor);
        onCancel = std::move(cancel);
        journal_->push_back("toast.show");
    }
    // Goes through show, so the journal reads "toast.show" and both histories grow; there is no
    // separate entry for a loading toast.
    void showLoading(const std::string& message, std::optional<core::Rect> anchor, OnCancel cancel) override {
        show(core::StatusFeedback{message, core::StatusFeedback::Style::info, std::nullopt, true, false}, anchor,
             std::move(cancel));
    }
    // Replaces the feedback in place and takes the cancel callback away, so the swapped toast has
    // none. It adds to shown but not to anchors, so the two stop matching by index: show, swap,
    // show leaves three feedbacks and two anchors.
    void swapTo(const core::StatusFeedback& value) override {
        feedback = value;
        loading = value.isLoading;
        shown.push_back(value);
        onCancel = nullptr;
        ++swaps;
        journal_->push_back("toast.swap");
    }
    std::optional<core::StatusFeedback> feedback;
    bool loading = false;
    int hides = 0;
    int swaps = 0;
    std::vector<core::StatusFeedback> shown;
    std::vector<std::optional<core::Rect>> anchors;
    OnCancel onCancel;

private:
    Journal journal_;
};

class FakeSubBar final : public app::PopupSubBarControlling {
public:
    explicit FakeSubBar(Journal journal) : journal_(std::move(journal)) {}
    void hide() override { journal_->push_back("subBar.hide"); }
    // The callback is only stored; hide does not call it, so a test that wants a dismissal invokes
    // onDismiss itself.
    void setOnDismiss(std::function<void()> callback) override { onDismiss = std::move(callback); }
    std::function<void()> onDismiss;

private:
    Journal journal_;
};

// Overrides hide alone, so a show request falls to the base class and leaves no entry in the
// journal.
class FakeTooltip final : public app::PopupTooltipControlling {
public:
    explicit FakeTooltip(Journal journal) : journal_(std::move(journal)) {}
    void hide() override { journal_->push_back("tooltip.hide"); }

private:
    Journal journal_;
};

class FakeMonitors final : public app::PopupEventMonitors {
public:
    explicit FakeMonitors(Journal journal) : journal_(std::move(journal)) {}
    void setup() override {
        installed = 1;  // an earlier set is removed first
        ++setups;
        journal_->push_back("monitors.setup");
    }
    void remove() override {
        installed = 0;
        journal_->push_back("monitors.remove");
    }
    void clearHoverLocations() override { journal_->push_back("hover.clear"); }
    // Either 0 or 1 however often setup runs, while setups counts the calls: two setups and one
    // remove leave 0 here and 2 there.
    int installed = 0;
    int setups = 0;

private:
    Journal journal_;
};

/// The bar view: records each binding and answers a fitting size the test sets.
class FakeBarView final : public app::PopupBarView {
public:
    explicit FakeBarView(Journal journal) : journal_(std::move(journal)) {}
    void bind(app::PopupPanelPort&, app::PopupModeStore&, const app::PopupShowing& value) override {
        // Keeps a copy of each showing, so earlier bindings can be compared with later ones. The
        // panel and the mode store are not used.
        showings.push_back(value);
        journal_->push_back("bar.bind");
    }
    std::optional<core::Size> fittingSize() const override { return size; }
    bool focusSearchField() override {
        ++focusRequests;
        journal_->push_back("bar.focusSearchField");
        // Reports success whatever was bound before, so the controller does not meet a refused
        // focus here.
        return true;
    }
    // Needs at least one earlier bind, since back() on an empty vector is undefined.
    const app::PopupShowing& last() const { return showings.back(); }

    std::vector<app::PopupShowing> showings;
    // Reset it to empty to play a view that has no size to give.
    std::optional<core::Size> size = core::Size{240, 44};
    int focusRequests = 0;

private:
    Journal journal_;
};

class FakePasteProbe final : public app::PopupPasteProbe {
public:
    std::optional<app::PopupControlling::PasteProbe> prepare(const gleaner::RunningApplication&,
                                                             const core::AppPolicyContext& policy) override {
        std::promise<std::optional<bool>> promise;
        // A policy that denies pasting wins over the test's answer and gives false. The value is
        // set before the future is handed out, so waiting on it returns at once, and the shared
        // state outlives the local promise.
        promise.set_value(policy.denyPaste ? std::optional(false) : answer);
        return promise.get_future().share();
    }
    // Three outcomes are possible: true, false, or empty for a probe that reached no verdict.
    std::optional<bool> answer = true;
};

}  // namespace popuptest
