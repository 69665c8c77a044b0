/*
 * Makes the first-run windows on request and wires their outcomes back to the caller. Each showing
 * replaces the object kept from the showing before. Callbacks that can arrive late hold a weak
 * reference to `alive_` and touch the guide only while it can still be locked. The coach mark
 * takes a longer path: the card and its controller are made at once, but it is shown only when the
 * tray icon has a position or the waiting is over.
 */
#include "QuorinAction/UI/FirstRun/Views/FirstRunGuide.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "Core/Log.hpp"
#include "QuorinAction/UI/FirstRun/Controllers/CoachMarkController.hpp"
#include "QuorinAction/UI/FirstRun/Model/OnboardingFlow.hpp"
#include "QuorinAction/UI/FirstRun/Views/CoachMarkPanel.hpp"
#include "QuorinAction/UI/FirstRun/Views/OnboardingPresenter.hpp"
#include "QuorinAction/UI/FirstRun/Views/PermissionRecoveryWindow.hpp"

namespace app {

namespace {

core::Rect firstRunRectOf(const QRect& r) { return {{double(r.x()), double(r.y())}, {double(r.width()), double(r.height())}}; }

/// The screens, the primary one first.
std::vector<FirstRunPlacement::Screen> firstRunScreens() {
    std::vector<FirstRunPlacement::Screen> screens;
    auto* primary = QGuiApplication::primaryScreen();
    // Qt may report no primary screen; the list then holds whatever other screens there are, or
    // nothing, and `FirstRunPlacement` falls back to fixed bounds.
    if (primary) screens.push_back({firstRunRectOf(primary->geometry()), firstRunRectOf(primary->availableGeometry())});
    for (auto* screen : QGuiApplication::screens()) {
        if (screen != primary) screens.push_back({firstRunRectOf(screen->geometry()), firstRunRectOf(screen->availableGeometry())});
    }
    return screens;
}

}  // namespace

void FirstRunGuide::LaterDelete::operator()(QObject* object) const {
    // The window may be the one whose button or close is being handled now.
    if (object) object->deleteLater();
}

FirstRunGuide::FirstRunGuide(Services services) : s_(std::move(services)) {}

FirstRunGuide::~FirstRunGuide() = default;

// Empty means that the permission can be granted here. The onboarding and the recovery window are
// both given this text.
std::string FirstRunGuide::ungrantableReason() const {
    return s_.permissions->isUngrantable() ? AccessibilityStatus::unsupportedSessionExplanation() : std::string();
}

bool FirstRunGuide::isOnboardingVisible() const { return onboarding_ && onboarding_->isVisible(); }

void FirstRunGuide::showOnboarding(std::function<void()> onComplete) {
    onboarding_ = std::make_unique<OnboardingPresenter>(
        s_.settings,
        OnboardingFlow::BundleInfo{{"CFBundleShortVersionString", s_.version}, {"CFBundleVersion", s_.build}},
        OnboardingView::Services{s_.hub, s_.permissions, s_.bundleIdentifier, ungrantableReason()});
    // The handler moves into the flow made for this showing, and runs when that flow finishes.
    onboarding_->show([onComplete = std::move(onComplete)] {
        core::Log::shell().info("Onboarding finished");
        if (onComplete) onComplete();
    });
    core::Log::shell().info("Onboarding shown");
}

void FirstRunGuide::showPermissionRecovery(bool isUpdate, std::function<void()> onDone) {
    // Shared by both outcomes, each holding its own copy. `alive_` is the last member and so is
    // destroyed first, while the window's deletion is deferred: an outcome reported after the
    // guide is gone skips `recovery_` but still runs `onDone`.
    const auto resolved = [weak = std::weak_ptr<bool>(alive_), this, onDone](const char* how) {
        core::Log::permissions().info("Permission-recovery window {}", core::pub(how));
        // Let go before `onDone`, so that the caller finds no recovery window left and may ask for
        // a new one.
        if (weak.lock()) recovery_.reset();
        if (onDone) onDone();
    };
    recovery_.reset(new PermissionRecoveryWindow(
        isUpdate, {s_.permissions, s_.clock, s_.appearance, ungrantableReason()},
        [resolved] { resolved("completed"); }, [resolved] { resolved("dismissed"); }));
    recovery_->present();
    core::Log::permissions().info("Permission-recovery window shown{}", core::pub(isUpdate ? " (after an update)" : ""));
}

void FirstRunGuide::showCoachMark(bool accessibilityGranted, std::function<void()> onSetup) {
    const std::weak_ptr<bool> weak = alive_;
    // The card is made before the controller, which takes it as its panel. Its buttons therefore
    // look up `coach_` when they are clicked, not now.
    coachPanel_ = std::make_shared<CoachMarkPanel>(
        accessibilityGranted, s_.appearance,
        [weak, this] {
            if (weak.lock() && coach_) coach_->handleSetupTapped();
        },
        [weak, this] {
            if (weak.lock() && coach_) coach_->dismiss();
        });
    coach_ = std::make_unique<CoachMarkController>(s_.settings, accessibilityGranted, std::move(onSetup), s_.clock,
                                                   coachPanel_);
    // Starting at 20 with 100 milliseconds between tries, the tray is asked up to 21 times over
    // about two seconds.
    placeCoachMark(trayPlacementAttempts);
}

void FirstRunGuide::placeCoachMark(int attemptsLeft) {
    if (!coach_) return;
    // At launch the tray may not have taken the icon in yet: its frame is then still at the
    // origin. It is asked again for a short while before the card goes without it.
    const auto frame = s_.trayIconFrame ? s_.trayIconFrame() : std::nullopt;
    // A frame whose top left is exactly (0, 0) counts as not placed, whatever its size.
    const bool placed = frame && frame->topLeft() != QPoint(0, 0);
    if (!placed && attemptsLeft > 0) {
        // With the card as its context, the timer is dropped if the card is destroyed first; the
        // weak reference covers the guide itself.
        QTimer::singleShot(trayPlacementInterval, coachPanel_.get(),
                           [weak = std::weak_ptr<bool>(alive_), this, attemptsLeft] {
                               if (weak.lock()) placeCoachMark(attemptsLeft - 1);
                           });
        return;
    }
    std::optional<core::Rect> anchor;
    if (placed) anchor = firstRunRectOf(*frame);
    coach_->show(anchor, firstRunScreens());
    // The controller decides whether the card shows, so the message is written only when it does.
    if (coach_->isShowing()) {
        core::Log::shell().info("Coach mark shown ({}, {})", core::pub(coach_->accessibilityGranted() ? "select any text" : "finish set-up"),
                                core::pub(anchor ? "below the tray icon" : "at the top of the screen"));
    }
}

void FirstRunGuide::dismissCoachMark() {
    if (coach_) coach_->dismiss();
}

}  // namespace app
