#pragma once

#include <QWidget>

namespace app {

/// A surface of the panel around one card: the card sits inside the panel's shadow margin, where
/// the panel's shape and input region expect it.
class PopupInsetSurface : public QWidget {
public:
    /// Takes `card` as its child.
    explicit PopupInsetSurface(QWidget* card, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    /// For a surface that makes its card after its own construction; `setCard` follows.
    struct CardLater {};
    PopupInsetSurface(CardLater, QWidget* parent) : QWidget(parent) {}
    void setCard(QWidget* card);
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* card_ = nullptr;
};

}  // namespace app
