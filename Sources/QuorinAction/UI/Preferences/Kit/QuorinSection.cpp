/*
 * Builds a settings group from top to bottom: header, card of rows, footer. Both constructors end
 * in build, which must run once before addRow, as it creates the card and the row layout. The text
 * constructor merely makes labels first and hands them over. Rows are then appended one at a time,
 * each in its own padded wrapper, with a divider put in front of every row but the first.
 */
#include "QuorinAction/UI/Preferences/Kit/QuorinSection.hpp"

#include <QVBoxLayout>

#include "QuorinAction/QuorinKit/QuorinSettingsMetrics.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Kit/KitCardSurface.hpp"
#include "QuorinAction/UI/Preferences/Kit/KitLabel.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDivider.hpp"

namespace app {

namespace {

// A row of the card: the child leading-aligned and centred, padded 14 by 8, at least 44 high.
QWidget* sectionRow(QWidget* child, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QVBoxLayout(row);
    const int inset = static_cast<int>(QuorinSettingsMetrics::rowHorizontalInset);
    layout->setContentsMargins(inset, 8, inset, 8);
    // Only the vertical alignment is given, so the child still gets the full width between the
    // insets.
    layout->addWidget(child, 0, Qt::AlignVCenter);
    // The minimum includes the padding: a child 20 high needs 36 and is raised to 44, while one 40
    // high makes the row 56.
    row->setMinimumHeight(static_cast<int>(QuorinSettingsMetrics::rowHeight));
    return row;
}

}  // namespace

QuorinSection::QuorinSection(const std::optional<std::string>& header,
                             const std::optional<std::string>& footer, DesktopAppearance& appearance,
                             QWidget* parent)
    : QWidget(parent), appearance_(appearance) {
    QWidget* headerLabel = nullptr;
    // Only an absent header is left out; an empty string still makes a label.
    if (header) {
        auto* label = new KitLabel(QString::fromStdString(*header),
                                   SettingsDesignTokens::font(QuorinSettingsMetrics::sectionTitleFont),
                                   QuorinSettingsMetrics::textTertiary, appearance_);
        label->setHeading(true);
        headerLabel = label;
    }
    QWidget* footerLabel = nullptr;
    if (footer) {
        auto* label = new KitLabel(QString::fromStdString(*footer), SettingsDesignTokens::font(12),
                                   QuorinSettingsMetrics::textSecondary, appearance_);
        label->setWordWrap(true);
        footerLabel = label;
    }
    build(headerLabel, footerLabel);
}

QuorinSection::QuorinSection(QWidget* header, QWidget* footer, DesktopAppearance& appearance, QWidget* parent)
    : QWidget(parent), appearance_(appearance) {
    build(header, footer);
}

void QuorinSection::build(QWidget* header, QWidget* footer) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const int inset = static_cast<int>(QuorinSettingsMetrics::sectionTitleHorizontalInset);
    header_ = header;
    if (header_) {
        // Takes ownership directly, as the holder layout belongs to no widget yet.
        header_->setParent(this);
        auto* holder = new QVBoxLayout;
        holder->setContentsMargins(inset, 8, 0, 0);
        holder->addWidget(header_);
        column->addLayout(holder);
    }
    card_ = new KitCardSurface({QuorinSettingsMetrics::rowRadius, QuorinSettingsMetrics::rowColor,
                                QuorinSettingsMetrics::rowBorder, QuorinSettingsMetrics::rowBorderWidth},
                               appearance_, this);
    rows_ = new QVBoxLayout(card_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    // A hidden widget takes no room in the layout, so an empty section shows header and footer
    // without a gap for the card.
    card_->hide();
    column->addWidget(card_);
    footer_ = footer;
    if (footer_) {
        footer_->setParent(this);
        auto* holder = new QVBoxLayout;
        holder->setContentsMargins(inset, 0, inset, 0);
        holder->addWidget(footer_);
        column->addLayout(holder);
    }
}

void QuorinSection::addRow(QWidget* row) {
    // The divider goes in before the new row, so none trails the last one: three rows give two
    // dividers.
    if (rowCount_ > 0) {
        const double inset = QuorinSettingsMetrics::rowHorizontalInset;
        rows_->addWidget(new SettingsDivider(
            appearance_, SettingsDivider::Style{inset, inset, 1, QuorinSettingsMetrics::rowBorder}, card_));
    }
    rows_->addWidget(sectionRow(row, card_));
    ++rowCount_;
    // Matters for the first row, which brings the hidden card into view; later calls change
    // nothing.
    card_->setVisible(true);
}

int QuorinSection::dividerCount() const {
    // Looks at the card's direct children only, so a divider inside a row's own content is not
    // counted.
    return static_cast<int>(card_->findChildren<SettingsDivider*>(Qt::FindDirectChildrenOnly).size());
}

}  // namespace app
