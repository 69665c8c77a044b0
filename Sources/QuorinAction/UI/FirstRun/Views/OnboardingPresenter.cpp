/*
 * Joins a fresh flow, its view and the kit's panel for each showing. The view takes the flow, the
 * panel takes the view, and the flow's finish handler closes the panel again.
 */
#include "QuorinAction/UI/FirstRun/Views/OnboardingPresenter.hpp"

#include "Core/System/Localization.hpp"

namespace app {

OnboardingPresenter::OnboardingPresenter(core::SettingsStore& settings, OnboardingFlow::BundleInfo bundleInfo,
                                         OnboardingView::Services services)
    : settings_(settings), bundleInfo_(std::move(bundleInfo)), services_(std::move(services)) {}

OnboardingPresenter::~OnboardingPresenter() = default;

void OnboardingPresenter::show(std::function<void()> onComplete) {
    auto flow = std::make_unique<OnboardingFlow>(
        settings_, bundleInfo_, OnboardingStep::welcome,
        [weak = std::weak_ptr<bool>(alive_), this, onComplete = std::move(onComplete)] {
            // Only closing the panel needs the presenter; `onComplete` runs even when the
            // presenter is gone.
            if (weak.lock()) panel_.close();
            if (onComplete) onComplete();
        });
    panel_.show(panelSize, std::make_unique<OnboardingView>(std::move(flow), services_));
    // What window lists and the window manager call it.
    panel_.panel()->setWindowTitle(QString::fromStdString(core::L("Welcome to Velloq")));
}

OnboardingView* OnboardingPresenter::view() const {
    return panel_.panel() ? panel_.panel()->findChild<OnboardingView*>() : nullptr;
}

}  // namespace app
