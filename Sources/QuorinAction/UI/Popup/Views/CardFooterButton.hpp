#pragma once

#include <QAbstractButton>
#include <QColor>

namespace app {

/// One button of the result card's footer, painted: a label and a key hint on a 6-pixel
/// rounded rectangle, either the accent fill with white text (primary) or a faint glass fill in
/// the card's own scheme. Main thread.
class CardFooterButton final : public QAbstractButton {
    Q_OBJECT

public:
    struct Look {
        bool primary = false;
        bool dark = true;
        QColor label;   // secondary buttons' text
        QColor hint;    // secondary buttons' key hint
        QColor accent;
    };

    CardFooterButton(const QString& label, const QString& hint, Look look, QWidget* parent = nullptr);

    bool isPrimary() const { return look_.primary; }
    QString hint() const { return hint_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString hint_;
    Look look_;
    bool hovered_ = false;
};

}  // namespace app
