#pragma once

#include <QWidget>
#include <optional>
#include <string>

namespace app {

class DesktopAppearance;
class KitLabel;

/// A row's title with, below it, its subtitle when there is one: the title at 13 regular in the
/// primary text colour, the subtitle in the tertiary one, wrapping onto as many lines as it needs
/// while the row grows to fit. Texts are shown as given.
class QuorinRowLabel final : public QWidget {
    Q_OBJECT

  public:
    /// The subtitle's font: the kit's own (11), or the caption style of the Settings window's rows.
    enum class SubtitleStyle { kit, caption };

    QuorinRowLabel(const std::string& title, const std::optional<std::string>& subtitle,
                   DesktopAppearance& appearance, QWidget* parent = nullptr,
                   SubtitleStyle style = SubtitleStyle::kit);

    QString title() const;
    /// The subtitle shown; empty when none is.
    QString subtitle() const;

  private:
    KitLabel* title_;
    KitLabel* subtitle_ = nullptr;
};

}  // namespace app
