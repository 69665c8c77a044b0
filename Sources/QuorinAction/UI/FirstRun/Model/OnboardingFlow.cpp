/*
 * Moves the onboarding from page to page and ends it once. Steps forward and back go through
 * `move`, which publishes the new step to its subscribers. Stepping past the last page, or
 * skipping, goes to `finish`, which writes the settings before it calls the handler.
 */
#include "QuorinAction/UI/FirstRun/Model/OnboardingFlow.hpp"

#include "Core/Settings/SettingKeys.hpp"
#include "QuorinAction/QuorinKit/QuorinKitStrings.hpp"

namespace app {

// The bounds are the raw values of the first and last `OnboardingStep`; a page added to the enum
// needs a new upper bound here. Past either end the answer is empty: 2 + 1 gives 3, 0 - 1 gives
// -1.
std::optional<OnboardingStep> OnboardingSteps::fromRaw(int raw) {
    if (raw < 0 || raw > 2) return std::nullopt;
    return static_cast<OnboardingStep>(raw);
}

std::optional<OnboardingStep> OnboardingSteps::next(OnboardingStep step) { return fromRaw(toRaw(step) + 1); }

std::optional<OnboardingStep> OnboardingSteps::previous(OnboardingStep step) { return fromRaw(toRaw(step) - 1); }

OnboardingFlow::OnboardingFlow(core::SettingsStore& settings, BundleInfo bundleInfo, OnboardingStep startAt,
                               std::function<void()> onFinish)
    : step_(startAt), settings_(settings), bundleInfo_(std::move(bundleInfo)), onFinish_(std::move(onFinish)) {}

std::string OnboardingFlow::primaryTitle(QuorinLanguage language) const {
    return QuorinKitStrings::text(isLastStep() ? QuorinKitText::getStarted : QuorinKitText::continue_, language);
}

void OnboardingFlow::move(OnboardingStep to, OnboardingEdge edge) {
    // Set before the step, because `OnboardingView::stepChanged` reads the direction when the step
    // is published.
    direction_ = edge;
    step_.set(to);
}

void OnboardingFlow::advance() {
    if (const auto next = OnboardingSteps::next(step())) {
        move(*next, OnboardingEdge::trailing);
    } else {
        finish();
    }
}

void OnboardingFlow::goBack() {
    if (const auto previous = OnboardingSteps::previous(step())) move(*previous, OnboardingEdge::leading);
}

void OnboardingFlow::finish() {
    if (isFinished_) return;
    // Set before the handler runs, so a `finish` called from within it returns at once.
    isFinished_ = true;
    markCompleted(settings_, bundleInfo_);
    if (onFinish_) onFinish_();
}

void OnboardingFlow::markCompleted(core::SettingsStore& settings, const BundleInfo& bundleInfo) {
    const auto text = [&](const char* key, const char* fallback) {
        const auto found = bundleInfo.find(key);
        const auto* value = found == bundleInfo.end() ? nullptr : found->second.getIf<std::string>();
        return value ? *value : std::string(fallback);
    };
    using K = core::SettingKeys;
    settings.set(K::lastRunVersion(), text("CFBundleShortVersionString", "1.0.0"));
    settings.set(K::lastRunBuild(), text("CFBundleVersion", "1"));
    settings.set(K::hasCompletedOnboarding(), true);
}

}  // namespace app
