#pragma once

#include <QWidget>

#include <functional>

#include "QuorinAction/UI/FirstRun/Controllers/CoachMarkController.hpp"

class QAbstractButton;

namespace app {

class DesktopAppearance;

/// The coach mark's card: a borderless panel that floats above other windows and never takes
/// the keyboard, saying how to bring the bar up, or, while accessibility is off, that set-up is
/// not finished with a button that opens Settings. Main thread.
class CoachMarkPanel final : public QWidget, public CoachMarkController::Panel {
    Q_OBJECT

public:
    CoachMarkPanel(bool accessibilityGranted, DesktopAppearance& appearance, std::function<void()> onSetup,
                   std::function<void()> onDismiss);

    core::Size fittingSize() override;
    void orderFront(const core::Rect& frame) override;
    void orderOut() override;

    QAbstractButton* setupButton() const { return setup_; }
    QAbstractButton* dismissButton() const { return dismiss_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DesktopAppearance& appearance_;
    QAbstractButton* setup_ = nullptr;
    QAbstractButton* dismiss_ = nullptr;
};

}  // namespace app
