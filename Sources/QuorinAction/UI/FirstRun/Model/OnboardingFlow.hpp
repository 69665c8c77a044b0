#pragma once

#include <functional>
#include <optional>

#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/PropertyList.hpp"
#include "Core/System/Subject.hpp"
#include "QuorinAction/QuorinKit/QuorinLanguage.hpp"

namespace app {

/// The onboarding's three pages, in order.
enum class OnboardingStep { welcome = 0, permission = 1, done = 2 };

struct OnboardingSteps {
    OnboardingSteps() = delete;
    static std::optional<OnboardingStep> fromRaw(int raw);
    static int toRaw(OnboardingStep step) { return static_cast<int>(step); }
    static std::optional<OnboardingStep> next(OnboardingStep step);
    static std::optional<OnboardingStep> previous(OnboardingStep step);
};

/// The edge a new page pushes in from: trailing after a step forward, leading after a step back.
enum class OnboardingEdge { leading, trailing };

/// The walk through the onboarding's pages and its one ending. Finishing (the primary button on
/// the last page, or Skip on any page) records the running version, build and the completion
/// flag, in that order, then calls `onFinish`; it happens once. Main thread.
class OnboardingFlow {
public:
    /// The application's information: "CFBundleShortVersionString" and "CFBundleVersion".
    using BundleInfo = core::PropertyList::Dictionary;

    OnboardingFlow(core::SettingsStore& settings, BundleInfo bundleInfo, OnboardingStep startAt,
                   std::function<void()> onFinish);

    OnboardingStep step() const { return step_.get(); }
    OnboardingEdge direction() const { return direction_; }
    bool isFinished() const { return isFinished_; }
    /// Emitted after every step change; `direction()` is already the new one.
    const core::Published<OnboardingStep>& stepPublisher() const { return step_; }

    bool isLastStep() const { return !OnboardingSteps::next(step()); }
    bool canSkip() const { return !isLastStep(); }
    bool canGoBack() const { return OnboardingSteps::previous(step()).has_value(); }
    /// "Get Started" on the last page, else "Continue", in `language`.
    std::string primaryTitle(QuorinLanguage language) const;

    void advance();
    void goBack();
    void skip() { finish(); }
    void finish();

    /// Writes "app.lastRunVersion", "app.lastRunBuild" and "hasCompletedOnboarding", in that
    /// order; a missing or non-text version or build counts as "1.0.0" or "1".
    static void markCompleted(core::SettingsStore& settings, const BundleInfo& bundleInfo);

private:
    void move(OnboardingStep to, OnboardingEdge edge);

    core::Published<OnboardingStep> step_;
    OnboardingEdge direction_ = OnboardingEdge::trailing;
    bool isFinished_ = false;
    core::SettingsStore& settings_;
    BundleInfo bundleInfo_;
    std::function<void()> onFinish_;
};

}  // namespace app
