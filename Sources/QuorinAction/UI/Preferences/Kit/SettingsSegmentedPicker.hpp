#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

namespace app {

class DesktopAppearance;

/// A segmented picker of a settings row: one segment per option, showing its text or its symbol
/// (with the text as tooltip and accessible name), the selected one raised on the neutral
/// capsule. A value outside the options selects no segment. Each segment is a button (Tab
/// reaches the picker, Left and Right move the selection, Space picks the focused segment);
/// `selectionChanged` reports the user's choices only.
class SettingsSegmentedPicker final : public QWidget {
    Q_OBJECT

public:
    struct Segment {
        std::string value;
        QString text;
        std::optional<std::string> symbol;  // shown instead of the text
    };

    /// `label` names the picker for accessibility; the picker is `width` by 24.
    SettingsSegmentedPicker(std::vector<Segment> segments, const QString& label, int width, DesktopAppearance& appearance,
                            QWidget* parent = nullptr);

    const std::optional<std::string>& selection() const { return selection_; }
    /// Shows the owner's value; reports nothing.
    void setSelection(const std::string& value);
    /// The segment buttons in order.
    const std::vector<QAbstractButton*>& segments() const { return buttons_; }

signals:
    void selectionChanged(const std::string& value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void choose(std::size_t index);

    std::vector<Segment> options_;
    std::vector<QAbstractButton*> buttons_;
    std::optional<std::string> selection_;
    DesktopAppearance& appearance_;
};

}  // namespace app
