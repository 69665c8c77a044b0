#pragma once

#include <QWidget>

namespace app {

/// A surface of the panel around one card: the card sits inside the panel's shadow margin, where
/// the panel's shape and input region expect it.
class PopupInsetSurface final : public QWidget {
public:
    /// Takes `card` as its child.
    explicit PopupInsetSurface(QWidget* card, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* card_;
};

}  // namespace app
