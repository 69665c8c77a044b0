#pragma once

#include <QWidget>

class QVBoxLayout;

namespace app {

class DesktopAppearance;

/// The rounded card settings pages group their blocks in: radius 10, a faint fill and a
/// hairline stroke that follow the scheme. It adds no padding; the content brings its own.
class InsetGroupCard final : public QWidget {
    Q_OBJECT

public:
    explicit InsetGroupCard(DesktopAppearance& appearance, QWidget* parent = nullptr);

    /// Adds a block (owned by the card) below the others, without spacing.
    void addContent(QWidget* content);
    /// The fill and stroke of the current scheme.
    QColor fill() const;
    QColor stroke() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DesktopAppearance& appearance_;
    QVBoxLayout* column_;
};

/// A row of exclusive segments ("Icon" | "Text"); Left and Right move the choice, a click picks
/// one. Its accessible name is given; each segment's title is read with it.
class SegmentedControl final : public QWidget {
    Q_OBJECT

public:
    SegmentedControl(QStringList titles, int current, const QString& accessibleName, DesktopAppearance& appearance,
                     QWidget* parent = nullptr);

    int current() const { return current_; }
    /// Shows another segment without reporting it.
    void setCurrent(int index);
    QString currentTitle() const { return titles_.value(current_); }
    QRect segmentRect(int index) const;

    QSize sizeHint() const override;

signals:
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void choose(int index);

    QStringList titles_;
    int current_;
    DesktopAppearance& appearance_;
};

}  // namespace app
