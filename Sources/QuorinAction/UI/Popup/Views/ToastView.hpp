#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Core/Actions/StatusFeedback.hpp"
#include "Core/Settings/SettingsStore.hpp"

namespace app {

class PopupDesktopLook;

/// One toast: the feedback's message on one line (at most 40 characters) on the popup's surface,
/// led by a spinner while loading or by the feedback's symbol, in the popup's theme, colour mode
/// and size level. A loading toast with a cancel action reads "Cancel Task" on the accent colour
/// while the pointer rests on it and cancels on a click. The surface sits `inset` pixels inside
/// the widget, leaving room for its shadow. Main thread.
class ToastView final : public QWidget {
    Q_OBJECT

public:
    /// The stored settings a toast follows.
    struct Appearance {
        std::string theme = "classic";
        std::string themeColor = "system";
        int popupScale = 3;
        static Appearance read(const core::SettingsStore& settings);
    };

    ToastView(std::shared_ptr<PopupDesktopLook> look, std::function<QColor()> accent, QWidget* parent = nullptr);
    ~ToastView() override;

    /// What to show. `onCancel` counts only for a loading feedback; `reservedWidth` is the
    /// surface's least width; `onHover` hears the pointer enter (true) and leave (false);
    /// `onClick` hears a left click on a toast that is not cancellable.
    void setToast(core::StatusFeedback feedback, std::function<void()> onCancel = {},
                  std::optional<double> reservedWidth = std::nullopt, std::function<void(bool)> onHover = {},
                  std::function<void()> onClick = {});
    void setAppearance(Appearance appearance);
    void setInset(double inset);

    const core::StatusFeedback& feedback() const { return feedback_; }
    bool isCancellable() const { return feedback_.isLoading && static_cast<bool>(onCancel_); }
    bool isHovered() const { return hovered_; }
    /// The text shown now: the formatted message, or "Cancel Task" while hovered and cancellable.
    std::string displayedText() const;
    double scale() const;
    /// The surface's size (without the inset) for the content now.
    QSizeF surfaceSize() const;
    /// The surface's rounded outline in the view's coordinates: the window's shape when no
    /// compositor draws the translucent corners.
    QRegion surfaceRegion() const;
    /// Width of a text in the toast's font at size level `popupScale`: what the toast controller
    /// measures to reserve a cancellable toast's width.
    static double textWidth(std::string_view text, int popupScale);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setHovered(bool hovered);
    QPainterPath surfacePath() const;
    std::string effectiveTheme() const;
    bool isDark() const;

    std::shared_ptr<PopupDesktopLook> look_;
    std::function<QColor()> accent_;
    core::StatusFeedback feedback_;
    std::function<void()> onCancel_;
    std::optional<double> reservedWidth_;
    std::function<void(bool)> onHover_;
    std::function<void()> onClick_;
    Appearance appearance_;
    double inset_ = 0;
    bool hovered_ = false;
    QTimer spin_;
    int spinStep_ = 0;  // of the spinner's turn, in `spinnerStepsPerTurn`
};

}  // namespace app
