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

/// What the two tile widgets share: a fixed square that takes no pointer and repaints in the
/// kit's scheme.
class IconTileWidget : public QWidget {
    Q_OBJECT

  public:
    QSize sizeHint() const override;

  protected:
    IconTileWidget(SettingsColor tint, double size, DesktopAppearance& appearance, QWidget* parent);
    QColor tint() const;
    QRectF square() const { return {0, 0, size_, size_}; }

  private:
    SettingsColor tint_;
    double size_;
    DesktopAppearance& appearance_;
};

class SettingsIconTile final : public IconTileWidget {
    Q_OBJECT

  public:
    SettingsIconTile(std::string systemImage, SettingsColor tint, double size, DesktopAppearance& appearance,
                     QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::string systemImage_;
};

class ExtensionIconTile final : public IconTileWidget {
    Q_OBJECT

  public:
    ExtensionIconTile(core::ActionIcon icon, SettingsColor tint, double size, DesktopAppearance& appearance,
                      std::filesystem::path customIconsDirectory = {}, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    core::ActionIcon icon_;
    std::filesystem::path customIconsDirectory_;
};

}  // namespace app
