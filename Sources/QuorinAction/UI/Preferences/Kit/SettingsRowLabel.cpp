/*
 * Builds the left part of a settings row, an optional icon followed by the title and subtitle, in
 * one horizontal layout. The constructor does the work: it picks the icon widget, settles which
 * subtitle text applies, looks up the keys and hands the finished strings to a QuorinRowLabel.
 * After that the texts are read back from that label, so no second copy is kept here.
 */
#include "QuorinAction/UI/Preferences/Kit/SettingsRowLabel.hpp"

#include <QHBoxLayout>
#include <QPainter>

#include "Core/System/Localization.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinRowLabel.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsIconTile.hpp"

namespace app {

namespace {

// The bare symbol of a row, 13 pixels in the secondary text colour, in a slot 20 wide.
class PlainRowSymbol final : public QWidget {
  public:
    PlainRowSymbol(std::string symbol, DesktopAppearance& appearance, QWidget* parent)
        : QWidget(parent), symbol_(std::move(symbol)), appearance_(appearance) {
        // The slot is 20 wide although the symbol is smaller.
        setFixedSize(20, 20);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The colour is read anew at each paint, so a repaint is all that a change of appearance
        // needs.
        connect(&appearance_, &DesktopAppearance::changed, this, qOverload<>(&QWidget::update));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Centres the 13-pixel symbol in the 20-pixel slot: (20 - 13) / 2 = 3.5 on each side.
        const QRectF box(3.5, 3.5, 13, 13);
        paintTintedSymbol(
            painter, box, symbol_,
            SettingsDesignTokens(appearance_).color(SettingsDesignRules::Palette::secondaryText));
    }

  private:
    std::string symbol_;
    DesktopAppearance& appearance_;
};

}  // namespace

SettingsRowLabel::SettingsRowLabel(const SettingsRowContent& content, DesktopAppearance& appearance,
                                   QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Without a symbol nothing is added to the layout, so the text starts at the left edge and
    // icon_ stays null, which hasIcon() relies on.
    if (content.systemImage) {
        if (content.plainIcon) {
            icon_ = new PlainRowSymbol(*content.systemImage, appearance, this);
        } else {
            icon_ = new SettingsIconTile(
                *content.systemImage,
                content.iconTileTint.value_or(SettingsDesignRules::iconTileColor(*content.systemImage)),
                SettingsDesignRules::iconTileSize, appearance, this);
        }
        row->addWidget(icon_, 0, Qt::AlignVCenter);
    }
    std::optional<std::string> subtitle = content.subtitleText;
    // The key is looked up only when there is no ready text; with neither, the label gets no
    // subtitle.
    if (!subtitle && content.subtitle) subtitle = core::L(*content.subtitle);
    text_ = new QuorinRowLabel(core::L(content.title), subtitle, appearance, this,
                               QuorinRowLabel::SubtitleStyle::caption);
    // Stretch 1 against the icon's 0 gives the text all the width that is left.
    row->addWidget(text_, 1, Qt::AlignVCenter);
}

QString SettingsRowLabel::title() const { return text_->title(); }

QString SettingsRowLabel::subtitle() const { return text_->subtitle(); }

}  // namespace app
