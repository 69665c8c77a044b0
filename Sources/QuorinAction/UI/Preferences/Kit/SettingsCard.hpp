#pragma once

#include <QWidget>
#include <optional>
#include <string>

class QVBoxLayout;

namespace app {

class DesktopAppearance;
class KitLabel;

/// A card of a settings page: an optional header (the title at 13 semibold, and an information
/// symbol whose tooltip is `infoTooltip`, only with a title), then the body, a rounded surface
/// (radius 16) with a hairline border on which the rows lie without spacing. The title is a key
/// looked up with core::L, the tooltip a ready text.
class SettingsCard final : public QWidget {
    Q_OBJECT

  public:
    SettingsCard(const std::optional<std::string>& title, const std::optional<std::string>& infoTooltip,
                 DesktopAppearance& appearance, QWidget* parent = nullptr);

    /// Adds a row (owned by the card) below the others.
    void addRow(QWidget* row);
    /// Adds a `SettingsDivider` with the given leading inset.
    void addDivider(double insetLeading = 42);

    bool hasHeader() const { return title_ != nullptr; }
    QWidget* infoSymbol() const { return info_; }
    QWidget& body() const { return *body_; }

  private:
    DesktopAppearance& appearance_;
    KitLabel* title_ = nullptr;
    QWidget* info_ = nullptr;
    QWidget* body_;
    QVBoxLayout* rows_;
};

}  // namespace app
