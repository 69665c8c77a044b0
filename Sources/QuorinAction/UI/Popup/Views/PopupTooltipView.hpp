#pragma once

#include <QWidget>

#include <optional>
#include <string>

namespace app {

/// The tooltip's bubble: one line of text (11 px medium, cut at the tail at `maxWidth`) on a
/// rounded surface with a faint border, dark or light. Its size is the bubble's; the tooltip
/// window adds 6 pixels on every side for the shadow (`TooltipPlacer::shadowMargin`). Takes no
/// input. Main thread.
class PopupTooltipView final : public QWidget {
    Q_OBJECT

public:
    explicit PopupTooltipView(QWidget* parent = nullptr);

    /// `effectiveTheme` is carried for the window's use; the colours follow `isDark` only.
    void setContent(std::string text, std::string effectiveTheme = "glass", bool isDark = true,
                    std::optional<double> maxWidth = std::nullopt);
    const std::string& text() const { return text_; }
    const std::string& effectiveTheme() const { return effectiveTheme_; }

    /// The bubble's size for the content; zero for an empty text.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string text_;
    std::string effectiveTheme_ = "glass";
    bool isDark_ = true;
    std::optional<double> maxWidth_;
};

}  // namespace app
