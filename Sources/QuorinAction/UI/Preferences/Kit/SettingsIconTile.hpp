#pragma once

#include <QWidget>
#include <filesystem>
#include <string>

#include "Core/Actions/ActionIcon.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsColor.hpp"

namespace app {

class DesktopAppearance;

/// The coloured squares that mark pages, actions and packages: a rounded square filled with a
/// tint and a soft highlight on its upper half, with a white symbol (`SettingsIconTile`) or an
/// action icon (`ExtensionIconTile`) on it. The paint functions serve the rows and headers that
/// draw tiles inside themselves; the widgets stand alone. Tiles are decoration: the row or
/// header they sit in carries the accessible text.
struct IconTilePainter {
    IconTilePainter() = delete;

    static void paintBackground(QPainter& painter, const QRectF& square, const QColor& tint);
    static void paintSymbolTile(QPainter& painter, const QRectF& square, const std::string& systemImage,
                                const QColor& tint);
    /// A text icon shows its first two characters, every other icon is drawn white at 0.58 of
    /// the tile, clipped to 0.72 of it.
    static void paintIconTile(QPainter& painter, const QRectF& square, const core::ActionIcon& icon,
                              const QColor& tint, const std::filesystem::path& customIconsDirectory);
};

class SettingsIconTile final : public QWidget {
    Q_OBJECT

  public:
    SettingsIconTile(std::string systemImage, SettingsColor tint, double size, DesktopAppearance& appearance,
                     QWidget* parent = nullptr);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::string systemImage_;
    SettingsColor tint_;
    double size_;
    DesktopAppearance& appearance_;
};

class ExtensionIconTile final : public QWidget {
    Q_OBJECT

  public:
    ExtensionIconTile(core::ActionIcon icon, SettingsColor tint, double size, DesktopAppearance& appearance,
                      std::filesystem::path customIconsDirectory = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    core::ActionIcon icon_;
    SettingsColor tint_;
    double size_;
    DesktopAppearance& appearance_;
    std::filesystem::path customIconsDirectory_;
};

}  // namespace app
