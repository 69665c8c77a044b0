/*
 * Lays out a settings card as one column: a header line when a title is given, then a painted
 * surface whose own layout collects the rows. The constructor builds both layouts, and addRow and
 * addDivider then append to the same row layout, so rows and dividers appear in call order. The
 * appearance is held by reference and passed on to the children, so it must outlive the card.
 */
#include "QuorinAction/UI/Preferences/Kit/SettingsCard.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Core/System/Localization.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Kit/KitCardSurface.hpp"
#include "QuorinAction/UI/Preferences/Kit/KitLabel.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDivider.hpp"

namespace app {

namespace {

// The header's info.circle.fill, 12 pixels in the secondary colour at 70 %; its tooltip shows
// on hover and it is named for accessibility by the tooltip text.
class CardInfoSymbol final : public QWidget {
  public:
    CardInfoSymbol(const QString& tooltip, DesktopAppearance& appearance, QWidget* parent)
        : QWidget(parent), appearance_(appearance) {
        setFixedSize(14, 14);
        setToolTip(tooltip);
        setAccessibleName(tooltip);
        // The colour is worked out in paintEvent, so a repaint is all a change of appearance
        // needs.
        connect(&appearance_, &DesktopAppearance::changed, this, qOverload<>(&QWidget::update));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor color = SettingsDesignTokens(appearance_).color(SettingsDesignRules::Palette::secondaryText);
        // Scales the alpha the palette colour already has instead of replacing it: 0.5 would
        // become 0.35.
        color.setAlphaF(color.alphaF() * 0.7f);
        paintTintedSymbol(painter, QRectF(1, 1, 12, 12), "info.circle.fill", color);
    }

  private:
    DesktopAppearance& appearance_;
};

}  // namespace

SettingsCard::SettingsCard(const std::optional<std::string>& title,
                           const std::optional<std::string>& infoTooltip, DesktopAppearance& appearance,
                           QWidget* parent)
    : QWidget(parent), appearance_(appearance) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (title) {
        auto* header = new QHBoxLayout;
        header->setContentsMargins(4, 0, 4, 0);
        header->setSpacing(6);
        title_ = new KitLabel(QString::fromStdString(core::L(*title)),
                              SettingsDesignTokens::font(13, FontWeight::semibold),
                              SettingsDesignRules::Palette::sectionHeaderColor, appearance_, this);
        header->addWidget(title_);
        // Checked only inside the title branch, so a tooltip without a title makes no symbol and
        // info_ stays null.
        if (infoTooltip) {
            info_ = new CardInfoSymbol(QString::fromStdString(*infoTooltip), appearance_, this);
            header->addWidget(info_);
        }
        // The stretch takes the spare width, which keeps the symbol right beside the title.
        header->addStretch(1);
        column->addLayout(header);
    }
    body_ = new KitCardSurface(
        {SettingsDesignRules::sectionCardRadius, SettingsDesignRules::Palette::sectionCardBackground,
         SettingsDesignRules::Palette::sectionCardBorder, 0.5},
        appearance_, this);
    // Installed on body_, so the widgets it receives become children of the surface, not of the
    // card directly.
    rows_ = new QVBoxLayout(body_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    column->addWidget(body_);
}

void SettingsCard::addRow(QWidget* row) { rows_->addWidget(row); }

void SettingsCard::addDivider(double insetLeading) {
    rows_->addWidget(new SettingsDivider(appearance_, SettingsDivider::Style{insetLeading}, body_));
}

}  // namespace app
