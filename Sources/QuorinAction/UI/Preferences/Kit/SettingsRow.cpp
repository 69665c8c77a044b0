/*
 * Builds one settings row as a horizontal layout: the label takes the spare width, followed by an
 * optional trailing widget and an optional chevron painted here. Everything is put together in the
 * constructor, after which the layout does the placing.
 */
#include "QuorinAction/UI/Preferences/Kit/SettingsRow.hpp"

#include <QHBoxLayout>
#include <QPainter>

#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"

namespace app {

namespace {

// The row's chevron.right, 11 pixels semibold in the tertiary text colour.
class RowChevron final : public QWidget {
  public:
    RowChevron(DesktopAppearance& appearance, QWidget* parent) : QWidget(parent), appearance_(appearance) {
        setFixedSize(8, 12);
        // Lets clicks on the chevron through to the row beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(&appearance_, &DesktopAppearance::changed, this, qOverload<>(&QWidget::update));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintGlyph(painter, QRectF(1, 1, 6, 10), KitGlyph::chevronRight,
                   SettingsDesignTokens(appearance_).color(SettingsDesignRules::Palette::tertiaryText), 1.6);
    }

  private:
    DesktopAppearance& appearance_;
};

}  // namespace

SettingsRow::SettingsRow(const SettingsRowContent& content, QWidget* trailing, bool showChevron,
                         DesktopAppearance& appearance, QWidget* parent)
    : QWidget(parent), trailing_(trailing) {
    auto* row = new QHBoxLayout(this);
    const int paddingH = static_cast<int>(SettingsDesignRules::sectionCardPaddingH);
    const int paddingV = static_cast<int>(SettingsDesignRules::sectionCardPaddingV);
    row->setContentsMargins(paddingH, paddingV, paddingH, paddingV);
    row->setSpacing(12);
    label_ = new SettingsRowLabel(content, appearance, this);
    row->addWidget(label_, 1, Qt::AlignVCenter);
    // May be null, for a row without a control. Adding it to the layout makes the row its parent,
    // so the row deletes it.
    if (trailing_) row->addWidget(trailing_, 0, Qt::AlignVCenter);
    if (showChevron) {
        chevron_ = new RowChevron(appearance, this);
        row->addWidget(chevron_, 0, Qt::AlignVCenter);
    }
    // Keeps a row with little content from becoming lower than 34; taller content still makes it
    // grow.
    setMinimumHeight(34);
}

}  // namespace app
