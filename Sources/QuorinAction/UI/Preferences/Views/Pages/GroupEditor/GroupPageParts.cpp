/*
 * Builds the pieces that the group pages share: the header card with icon and name, the small
 * member icon tile, two caption labels and the way into the icon picker. The card keeps no copy of
 * the name or icon. It reads both through the getters of its two bindings, writes user input back
 * through the setters and then emits edited, so a listener to that signal already finds the new
 * value in place. Picking an icon takes the same path through openPicker, with an extra refresh
 * because the tile, unlike the text field, does not update itself.
 */
#include "QuorinAction/UI/Preferences/Views/Pages/GroupEditor/GroupPageParts.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Core/System/Localization.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Icons/ActionIconView.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PreferencesPorts.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/ActionAppearanceFields.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/EditorViewSupport.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/IconPickerView.hpp"

namespace app {

using editorview::qs;
using Palette = SettingsDesignRules::Palette;

GroupHeaderCard::GroupHeaderCard(SettingsRouter::StringBinding title, SettingsRouter::StringBinding iconName,
                                 const QString& caption, PreferencesServices& services, DesktopAppearance& appearance,
                                 QWidget* parent)
    : QWidget(parent), title_(std::move(title)), iconName_(std::move(iconName)), services_(services), appearance_(appearance) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(14);
    icon_ = new IconTileButton(services.customIconsDirectory, appearance, this);
    icon_->setObjectName("GroupIcon");
    icon_->setToolTip(qs(core::L("Choose icon")));
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    name_ = new QLineEdit(this);
    name_->setObjectName("GroupName");
    name_->setPlaceholderText(qs(core::L("Group Name")));
    name_->setAccessibleName(qs(core::L("Group Name")));
    name_->setFont(SettingsDesignTokens::font(13, FontWeight::medium));
    column->addWidget(name_);
    auto* captionLabel = editorview::caption(caption, 10.5, Palette::secondaryText, appearance, this);
    captionLabel->setWordWrap(true);
    column->addWidget(captionLabel);
    row->addLayout(column, 1);

    // textEdited fires only for typing by the user, not for setText, so the setText in refresh
    // does not write back into the binding or emit edited.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        title_.set(text.toStdString());
        emit edited();
    });
    connect(icon_, &QAbstractButton::clicked, this, [this] {
        // picker_ turns null by itself when the popover is destroyed, so a second click while one
        // exists does nothing. If openPicker returns null, picker_ stays null and the next click
        // tries again.
        if (picker_) return;
        picker_ = GroupPageParts::openPicker({iconName_.get,
                                              [this](const std::string& value) {
                                                  iconName_.set(value);
                                                  refresh();
                                                  emit edited();
                                              }},
                                             services_, appearance_, icon_);
    });
    // Comes last because refresh uses both icon_ and name_, which have no value until the lines
    // above create them.
    refresh();
}

void GroupHeaderCard::refresh() {
    const auto name = iconName_.get();
    // An empty icon name shows as "folder" here only; the binding keeps its empty value.
    icon_->setPreview(core::ActionIcon::resolve(name.empty() ? std::string("folder") : name, services_.customIconsDirectory));
    const auto title = qs(title_.get());
    // Setting the same text again would move the cursor to the end and drop the undo history while
    // the user is typing, so equal text is left alone.
    if (name_->text() != title) name_->setText(title);
}

MemberIconButton::MemberIconButton(std::filesystem::path customIconsDirectory, DesktopAppearance& appearance,
                                   QWidget* parent)
    : QAbstractButton(parent), customIconsDirectory_(std::move(customIconsDirectory)), appearance_(appearance) {
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
}

void MemberIconButton::setIcon(std::optional<core::ActionIcon> icon) {
    icon_ = std::move(icon);
    update();
}

void MemberIconButton::paintEvent(QPaintEvent*) {
    const SettingsDesignTokens tokens(appearance_);
    const QColor primary = tokens.color(Palette::primaryText);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(0, 0, 24, 24);
    painter.setPen(Qt::NoPen);
    // The tile doubles its tint from 6 to 12 percent while the button is held down.
    painter.setBrush(editorview::withAlpha(primary, isDown() ? 0.12 : 0.06));
    painter.drawRoundedRect(tile, 6, 6);
    if (icon_) ActionIconView::paint(painter, tile, *icon_, 14, 1, primary, customIconsDirectory_);
    if (hasFocus()) {
        QPainterPath ring;
        // Painting is clipped to the 24-point widget, so the ring runs one point inside each edge,
        // as a 22 by 22 square.
        ring.addRoundedRect(tile.adjusted(1, 1, -1, -1), 6, 6);
        tokens.paintFocusRing(painter, ring);
    }
}

namespace GroupPageParts {

QLabel* membersHeading(DesktopAppearance& appearance, QWidget* parent) {
    auto* label = editorview::caption(qs(core::L("MEMBERS")), 10, Palette::secondaryText, appearance, parent,
                                      FontWeight::semibold);
    label->setContentsMargins(4, 0, 0, 0);
    return label;
}

QLabel* footnote(const QString& text, DesktopAppearance& appearance, QWidget* parent) {
    auto* label = editorview::caption(text, 10.5, Palette::secondaryText, appearance, parent);
    label->setWordWrap(true);
    label->setContentsMargins(4, 0, 0, 0);
    return label;
}

IconPickerPopover* openPicker(SettingsRouter::StringBinding binding, PreferencesServices& services,
                              DesktopAppearance& appearance, QWidget* anchor) {
    // Each service is a callable that may be unset, and may also return null when called; both
    // cases end as null here and no picker opens.
    auto* catalogue = services.iconCatalogue ? services.iconCatalogue() : nullptr;
    auto* customIcons = services.customIcons ? services.customIcons() : nullptr;
    // Before the icon services have started there is nothing to pick from.
    if (!catalogue || !customIcons) return nullptr;
    auto* picker = new IconPickerPopover(*catalogue, *customIcons, std::move(binding), {}, appearance, anchor);
    picker->showBelow(anchor);
    return picker;
}

}  // namespace GroupPageParts

}  // namespace app
