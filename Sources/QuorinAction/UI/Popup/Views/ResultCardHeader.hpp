#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QWidget>

#include "Core/Actions/ActionIcon.hpp"
#include "QuorinAction/UI/Popup/Model/PaletteFade.hpp"
#include "QuorinAction/UI/Popup/Model/PopupResizeGeometry.hpp"

class QAbstractButton;
class QGraphicsOpacityEffect;
class QLabel;
class QToolButton;

namespace app {

/// The card's top bar: back, the result's icon and title (the handle that drags the card), and
/// the change-highlighting toggle, pin and close buttons. The toggle and pin show only while
/// the card is hovered, highlighted or pinned, fading in and out (ease-out, 0.15 s; at once with
/// reduced motion) and keeping their room while gone. A drag of at least 2 pixels on the title
/// area reports `began` once, `changed` on every move and `ended` once. Main thread.
class ResultCardHeader final : public QWidget {
    Q_OBJECT

public:
    struct Callbacks {
        std::function<void()> onBack;
        std::function<void()> onToggleDiff;
        std::function<void()> onPin;
        std::function<void()> onClose;
        /// With the pointer on screen: `began` where the press was.
        std::function<void(ResultCardDragPhase, core::Point)> onDrag;
    };

    struct State {
        QString title;
        std::optional<core::ActionIcon> icon;
        bool showsDiffToggle = false;
        bool showsDiff = false;
        bool isPinned = false;
        bool revealsSecondary = false;  // hovered, highlighted or pinned
        QColor foreground;
        QColor accent;

        bool operator==(const State&) const = default;
    };

    static constexpr int height = 44;
    static constexpr int minimumDragDistance = 2;

    /// `clock` steps the fade (none: the process's); `reduceMotion` is read when it starts
    /// (none: never).
    ResultCardHeader(Callbacks callbacks, std::shared_ptr<core::Clock> clock,
                     std::function<bool()> reduceMotion, QWidget* parent = nullptr);
    explicit ResultCardHeader(Callbacks callbacks, QWidget* parent = nullptr)
        : ResultCardHeader(std::move(callbacks), nullptr, nullptr, parent) {}

    void setState(const State& state);

    /// How much of the toggle and pin shows now, 0 to 1; they take clicks only while revealed.
    double secondaryOpacity() const;
    bool isFading() const { return fade_.isRunning(); }

    QAbstractButton* backButton() const;
    QAbstractButton* diffToggle() const;
    QAbstractButton* pinButton() const;
    QAbstractButton* closeButton() const;
    QLabel* titleLabel() const { return title_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Callbacks callbacks_;
    QToolButton* back_;
    QLabel* icon_;
    QLabel* title_;
    QToolButton* diff_;
    QToolButton* pin_;
    QToolButton* close_;
    QWidget* secondary_;  // the toggle and the pin
    QGraphicsOpacityEffect* secondaryOpacity_;
    PaletteFade fade_;
    void elideTitle();
    void showSecondary();

    std::optional<State> state_;
    QString fullTitle_;
    std::optional<QPoint> pressAt_;
    bool dragging_ = false;
};

}  // namespace app
