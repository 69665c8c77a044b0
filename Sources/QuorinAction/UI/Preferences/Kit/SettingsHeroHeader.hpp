#pragma once

#include <QWidget>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "Core/Actions/ActionIcon.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsColor.hpp"

namespace app {

class DesktopAppearance;

/// The centred header at the top of a settings page: a tile with a shadow in its tint, the
/// title (18 bold, at most two lines), the subtitle (12.5, at most two lines) and a footnote,
/// each only when not empty; the texts at most 440 wide. Painted as one piece and read by
/// accessibility as one element (its name the title, its description the rest). Texts are
/// shown as given.
class SettingsHeroHeader final : public QWidget {
    Q_OBJECT

  public:
    struct Symbol {
        std::string systemImage;
        SettingsColor tint;
    };
    struct Icon {
        core::ActionIcon icon;
        SettingsColor tint;
    };
    using Glyph = std::variant<Symbol, Icon>;

    struct Content {
        Content(Glyph headerGlyph, std::string headerTitle,
                std::optional<std::string> headerSubtitle = std::nullopt,
                std::optional<std::string> headerFootnote = std::nullopt, double headerTileSize = 50)
            : glyph(std::move(headerGlyph)),
              title(std::move(headerTitle)),
              subtitle(std::move(headerSubtitle)),
              footnote(std::move(headerFootnote)),
              tileSize(headerTileSize) {}

        Glyph glyph;
        std::string title;
        std::optional<std::string> subtitle;
        std::optional<std::string> footnote;
        double tileSize = 50;
    };

    SettingsHeroHeader(Content content, DesktopAppearance& appearance,
                       std::filesystem::path customIconsDirectory = {}, QWidget* parent = nullptr);

    /// The lines drawn at a width, title first (for tests and layout).
    QStringList titleLines(int width) const;
    QStringList subtitleLines(int width) const;
    QStringList footnoteLines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double textWidth(int width) const;

    Content content_;
    DesktopAppearance& appearance_;
    std::filesystem::path customIconsDirectory_;
};

}  // namespace app
