#pragma once

#include <functional>
#include <optional>

#include <QWidget>

#include "Core/Actions/ActionIcon.hpp"
#include "QuorinAction/UI/Popup/Model/PopupResizeGeometry.hpp"

class QAbstractButton;
class QLabel;
class QToolButton;

namespace app {

/// The card's top bar: back, the result's icon and title (the handle that drags the card), and
/// the change-highlighting toggle, pin and close buttons. The toggle and pin show only while
/// the card is hovered, highlighted or pinned. A drag of at least 2 pixels on the title area
/// reports `began` once, `changed` on every move and `ended` once. Main thread.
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

    explicit ResultCardHeader(Callbacks callbacks, QWidget* parent = nullptr);

    void setState(const State& state);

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
    void elideTitle();

    std::optional<State> state_;
    QString fullTitle_;
    std::optional<QPoint> pressAt_;
    bool dragging_ = false;
};

}  // namespace app
