#pragma once

#include <QWidget>
#include <optional>
#include <string>

#include "QuorinAction/UI/Preferences/Model/SettingsColor.hpp"

namespace app {

class DesktopAppearance;
class QuorinRowLabel;

/// What a settings row says: keys are looked up with core::L when the row is made, ready texts
/// are shown as they are.
struct SettingsRowContent {
    SettingsRowContent(std::string titleKey, std::optional<std::string> subtitleKey = std::nullopt,
                       std::optional<std::string> readySubtitle = std::nullopt,
                       std::optional<std::string> symbol = std::nullopt,
                       std::optional<SettingsColor> tileTint = std::nullopt, bool plain = false)
        : title(std::move(titleKey)),
          subtitle(std::move(subtitleKey)),
          subtitleText(std::move(readySubtitle)),
          systemImage(std::move(symbol)),
          iconTileTint(tileTint),
          plainIcon(plain) {}

    std::string title;                          // key
    std::optional<std::string> subtitle;        // key
    std::optional<std::string> subtitleText;    // ready text; shown in place of `subtitle`
    std::optional<std::string> systemImage;     // symbol of the row's icon; none: no icon, no slot
    std::optional<SettingsColor> iconTileTint;  // none: by the symbol's name
    bool plainIcon = false;                     // the bare symbol instead of a tile
};

/// A row's icon and texts: a 20-pixel tile (or the bare symbol in a 20-wide slot), then the
/// title at 13 regular and the subtitle in the caption style, wrapping as it needs.
class SettingsRowLabel final : public QWidget {
    Q_OBJECT

  public:
    SettingsRowLabel(const SettingsRowContent& content, DesktopAppearance& appearance,
                     QWidget* parent = nullptr);

    QString title() const;
    QString subtitle() const;
    /// Whether an icon is shown.
    bool hasIcon() const { return icon_ != nullptr; }

  private:
    QWidget* icon_ = nullptr;
    QuorinRowLabel* text_;
};

}  // namespace app
