#pragma once

#include <QAbstractButton>
#include <QScrollArea>
#include <QWidget>

#include <functional>

class QLabel;

namespace app {

/// Centres a scrolling pane's content in a column of at most `maxWidth` points while the
/// scroll bars stay at the pane's edge: the content gets a side margin of
/// max(0, (width - maxWidth) / 2), kept up to date as the pane resizes.
void applySettingsPaneWidth(QScrollArea* pane, int maxWidth);

/// A scrolling page of a content column (at most `contentMaxWidth` wide, centred, 20 points
/// of spacing, 20 of side and 18 of top and bottom padding) followed by a footer. Takes both
/// widgets as children.
class SettingsEditorPage final : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int defaultContentMaxWidth = 560;

    SettingsEditorPage(QWidget* content, QWidget* footer, int contentMaxWidth = defaultContentMaxWidth,
                       QWidget* parent = nullptr);

    QWidget* column() const { return column_; }

private:
    QWidget* column_;
};

/// An error shown in place: a warning symbol and the message, wrapped onto as many lines as it
/// needs, on an orange-tinted rounded box.
class SettingsInlineError final : public QWidget {
    Q_OBJECT

public:
    explicit SettingsInlineError(const QString& message, QWidget* parent = nullptr);

    void setMessage(const QString& message);
    QString message() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* text_;
};

/// A row that opens something further: its content, then a chevron; the whole row is one
/// button (click, Space or Enter).
class SettingsDisclosureRow final : public QAbstractButton {
    Q_OBJECT

public:
    /// `accessibleName` names the row for screen readers and tests.
    SettingsDisclosureRow(QWidget* content, const QString& accessibleName, std::function<void()> action,
                          QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace app
