/*
 * Edits an action's title, icon and display mode through the getters and setters in fields_, and
 * shows the outcome on a live tile. Every edit takes the same path: call the setter if there is
 * one, then refresh(), which reads all three values back and resolves the preview again. The
 * bindings therefore hold the state and the widgets only mirror it. Clicking the tile opens the
 * icon picker, whose choice comes back along that path too.
 */
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/ActionAppearanceFields.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "Core/System/Localization.hpp"
#include "QuorinAction/Icons/CustomIconManager.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Icons/ActionIconView.hpp"
#include "QuorinAction/UI/Preferences/Model/Editor/ActionAppearance.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/EditorViewSupport.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/IconPickerView.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/InsetGroupCard.hpp"

namespace app {

// The directory is the tile's own copy, taken at construction and handed to the icon painter on
// each paint.
IconTileButton::IconTileButton(std::filesystem::path customIconsDirectory, DesktopAppearance& appearance,
                               QWidget* parent)
    : QAbstractButton(parent), customIconsDirectory_(std::move(customIconsDirectory)), appearance_(appearance) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(editorview::qs(core::L("Choose icon")));
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_Hover);
}

// update() only schedules a repaint, so several calls before control returns to the event loop end
// in one paint of the last icon.
void IconTileButton::setPreview(core::ActionIcon icon) {
    preview_ = std::move(icon);
    update();
}

// Hover is tracked in a flag because painting uses it for the border, the fill and the badge
// opacity alike.
void IconTileButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void IconTileButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void IconTileButton::paintEvent(QPaintEvent*) {
    const SettingsDesignTokens tokens(appearance_);
    const QColor primary = tokens.color(SettingsDesignRules::Palette::primaryText);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel offset puts the centre of the 1-wide border at 0.5, so the stroke covers the
    // pixel from 0 to 1 exactly instead of blurring over two.
    const QRectF tile(0.5, 0.5, 48, 48);
    painter.setPen(QPen(editorview::withAlpha(primary, hovered_ ? 0.22 : 0.10), 1));
    painter.setBrush(editorview::withAlpha(primary, hovered_ ? 0.09 : 0.05));
    painter.drawRoundedRect(tile, 10, 10);
    // The std::get below throws unless the icon holds Text, so drawsAsTextLabel may be true only
    // for that alternative.
    if (ActionAppearance::drawsAsTextLabel(preview_)) {
        painter.setPen(primary);
        painter.setFont(SettingsDesignTokens::font(13, FontWeight::semibold));
        const auto text = editorview::qs(std::get<core::ActionIcon::Text>(preview_.value).text);
        // The elision width is 48 - 8 = 40, matching the inset of 4 on each side. The font has to
        // be set first, since the metrics come from the painter.
        painter.drawText(tile.adjusted(4, 0, -4, 0), Qt::AlignCenter,
                         painter.fontMetrics().elidedText(text, Qt::ElideRight, static_cast<int>(tile.width()) - 8));
    } else {
        ActionIconView::paint(painter, tile, preview_, 22, 1, primary, customIconsDirectory_);
    }
    // The edit badge, on a disc of the window colour, at the tile's lower right.
    const QRectF badge(tile.right() - 17 + 2, tile.bottom() - 17 + 2, 17, 17);
    // The badge runs from 48.5 - 17 + 2 = 33.5 to 50.5 on both axes, 2 beyond the tile's edge.
    // This opacity covers both the disc and the symbol.
    painter.setOpacity(hovered_ ? 1.0 : 0.6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(appearance_.windowColor());
    painter.drawEllipse(badge.adjusted(1, 1, -1, -1));
    paintTintedSymbol(painter, badge, "pencil.circle.fill", tokens.color(SettingsDesignRules::Palette::secondaryText));
    // Restored so that the focus ring is not dimmed along with the badge.
    painter.setOpacity(1);
    if (hasFocus()) {
        QPainterPath ring;
        ring.addRoundedRect(tile, 10, 10);
        tokens.paintFocusRing(painter, ring);
    }
}

ActionAppearanceFields::ActionAppearanceFields(Fields fields, UnifiedIconProvider& catalogue,
                                               CustomIconManager& customIcons, DesktopAppearance& appearance,
                                               QWidget* parent)
    : QWidget(parent),
      fields_(std::move(fields)),
      catalogue_(catalogue),
      customIcons_(customIcons),
      appearance_(appearance) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(14);
    icon_ = new IconTileButton(customIcons_.directoryURL(), appearance_, this);
    connect(icon_, &QAbstractButton::clicked, this, &ActionAppearanceFields::openPicker);
    row->addWidget(icon_, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    name_ = new QLineEdit(this);
    name_->setPlaceholderText(editorview::qs(core::L("Action Name")));
    name_->setAccessibleName(editorview::qs(core::L("Action Name")));
    name_->setFont(SettingsDesignTokens::font(13, FontWeight::medium));
    // textEdited fires for the user's typing but not for setText, so refresh() can write to the
    // field without calling the setter again.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (fields_.title.set) fields_.title.set(text.toStdString());
        refresh();
    });
    column->addWidget(name_);
    auto* modeRow = new QHBoxLayout;
    modeRow->setSpacing(8);
    modeRow->addWidget(editorview::caption(editorview::qs(core::L("Show as:")), 10.5,
                                           SettingsDesignRules::Palette::secondaryText, appearance_, this));
    mode_ = new SegmentedControl({editorview::qs(core::L("Icon")), editorview::qs(core::L("Text"))}, 0,
                                 editorview::qs(core::L("Show as")), appearance_, this);
    mode_->setFixedWidth(140);
    // The segment index is stored as the display mode unchanged, so the order of the two labels
    // must agree with the mode numbers ActionAppearance uses.
    connect(mode_, &SegmentedControl::chosen, this, [this](int index) {
        if (fields_.displayMode.set) fields_.displayMode.set(index);
        refresh();
    });
    modeRow->addWidget(mode_);
    modeRow->addStretch(1);
    column->addLayout(modeRow);
    row->addLayout(column, 1);
    // Has to come last: refresh() uses the tile, the name field and the mode control without null
    // checks. It also replaces the initial segment 0 with the bound mode.
    refresh();
}

// A missing getter reads as an empty string, or as icon mode. If the title has a getter but no
// setter, typed text is put back at once, because the field is compared with the unchanged bound
// value.
void ActionAppearanceFields::refresh() {
    const auto title = fields_.title.get ? fields_.title.get() : std::string();
    const auto icon = fields_.iconSymbol.get ? fields_.iconSymbol.get() : std::string();
    const int mode = fields_.displayMode.get ? fields_.displayMode.get() : ActionAppearance::iconMode;
    const auto preview =
        ActionAppearance::resolvedPreviewIcon(mode, title, fields_.displayTextFallback, icon, fields_.initialIconSymbol,
                                              fields_.baseIcon, fields_.textGlyphFallbackSymbol, customIcons_.directoryURL());
    icon_->setPreview(preview);
    icon_->setToolTip(editorview::qs(ActionAppearance::iconButtonHelp(preview, mode, customIcons_.directoryURL())));
    // Written only on a difference, since setText moves the cursor to the end. When a letter typed
    // mid-word has been stored as is, the texts match and the cursor stays put.
    if (name_->text().toStdString() != title) name_->setText(editorview::qs(title));
    mode_->setCurrent(mode);
}

// While picker_ is set, a further click neither builds nor shows another popover, but onPickIcon
// still runs.
void ActionAppearanceFields::openPicker() {
    if (!picker_) {
        picker_ = new IconPickerPopover(
            catalogue_, customIcons_,
            SettingsRouter::StringBinding{fields_.iconSymbol.get,
                                          [this](const std::string& value) {
                                              // The setter is wrapped so that each icon chosen
                                              // also updates the tile. Capturing this is sound
                                              // because the popover is created with these fields
                                              // as its parent.
                                              if (fields_.iconSymbol.set) fields_.iconSymbol.set(value);
                                              refresh();
                                          }},
            {}, appearance_, this);
        picker_->showBelow(icon_);
    }
    if (fields_.onPickIcon) fields_.onPickIcon();
}

}  // namespace app
