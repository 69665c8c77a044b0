#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "QuorinAction/QuorinKit/QuorinLanguage.hpp"

class QLabel;

namespace app {

/// The kit's first-run panel: a borderless panel that hangs from the top edge of the primary
/// screen, centred across it and above other windows, in the kit's dark chrome (24 pixels of
/// room at the sides and bottom, 20 at the top, the bottom corners rounded). It takes the
/// keyboard when shown. Main thread.
class QuorinOnboardingPanelController {
public:
    QuorinOnboardingPanelController() = default;
    ~QuorinOnboardingPanelController();
    QuorinOnboardingPanelController(const QuorinOnboardingPanelController&) = delete;
    QuorinOnboardingPanelController& operator=(const QuorinOnboardingPanelController&) = delete;

    bool isVisible() const;
    /// Replaces any panel that shows with a new one of exactly `size` around `content`, places
    /// it, and brings it to the front with the keyboard.
    void show(QSize size, std::unique_ptr<QWidget> content);
    /// Hides the panel at once and drops it; nothing when there is none.
    void close();
    /// The panel shown now (tests, pictures).
    QWidget* panel() const { return panel_; }

private:
    QPointer<QWidget> panel_;
};

/// A capsule button of 160 x 38: accent-filled when primary (it answers Return), else on the
/// kit's surface (it answers Escape).
class QuorinPillButton final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr QSize size{160, 38};

    QuorinPillButton(const QString& title, bool isPrimary, std::function<void()> action, QWidget* parent = nullptr);
    bool isPrimary() const { return isPrimary_; }
    QSize sizeHint() const override { return size; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool isPrimary_;
};

/// One permission in a capsule 44 pixels high: a status dot, its title and one-line detail, and
/// the grant button ("Set Up", or a disabled "Granted").
class QuorinPermissionRow final : public QWidget {
    Q_OBJECT

public:
    QuorinPermissionRow(const QString& title, const QString& detail, bool granted, QuorinLanguage language,
                        std::function<void()> grant, QWidget* parent = nullptr);

    bool isGranted() const { return granted_; }
    void setGranted(bool granted);
    QAbstractButton* grantButton() const { return button_; }
    /// Hides the grant button where nothing can be granted.
    void setGrantOffered(bool offered);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply(bool granted);
    void fitDetail();

    bool granted_ = false;
    QuorinLanguage language_;
    QLabel* detail_ = nullptr;
    QAbstractButton* button_ = nullptr;
    QString detailText_;
};

/// One dot a step, the current one bright; read as "2/3" by assistive technology.
class QuorinStepDots final : public QWidget {
    Q_OBJECT

public:
    QuorinStepDots(int count, int current, QWidget* parent = nullptr);
    void setCurrent(int current);
    int current() const { return current_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int count_;
    int current_;
};

}  // namespace app
