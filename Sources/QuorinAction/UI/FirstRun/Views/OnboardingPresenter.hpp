#pragma once

#include <functional>
#include <memory>

#include "QuorinAction/UI/Design/OnboardingKit.hpp"
#include "QuorinAction/UI/FirstRun/Views/OnboardingView.hpp"

namespace app {

/// Shows the onboarding in the kit's panel at 600 x 452, each time with a fresh flow from the
/// welcome page. When the flow finishes it closes the panel (while the presenter lives) and
/// then runs `onComplete`. Main thread.
class OnboardingPresenter {
public:
    static constexpr QSize panelSize{600, 452};

    OnboardingPresenter(core::SettingsStore& settings, OnboardingFlow::BundleInfo bundleInfo,
                        OnboardingView::Services services);
    ~OnboardingPresenter();
    OnboardingPresenter(const OnboardingPresenter&) = delete;
    OnboardingPresenter& operator=(const OnboardingPresenter&) = delete;

    bool isVisible() const { return panel_.isVisible(); }
    void show(std::function<void()> onComplete);
    /// The view shown now (tests, pictures); null when none shows.
    OnboardingView* view() const;
    QWidget* panel() const { return panel_.panel(); }

private:
    core::SettingsStore& settings_;
    OnboardingFlow::BundleInfo bundleInfo_;
    OnboardingView::Services services_;
    QuorinOnboardingPanelController panel_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
