/*
 * Shows the title of the selected value on a capsule and offers the options in a pop-up menu. The
 * selection is kept as a value, and its title is looked up in the options whenever it is needed,
 * so either can change without the other. A click or key leads to openMenu, which builds a new
 * menu and fills it; a chosen item comes back through the menu's triggered signal, which updates
 * the selection before reporting it. Size hint and painting use the same constants and must stay
 * in step.
 */
#include "QuorinAction/UI/Preferences/Kit/QuorinPicker.hpp"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "QuorinAction/QuorinKit/QuorinSettingsMetrics.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsControlShape.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"

namespace app {

namespace {

constexpr double kPickerHeight = 28;
constexpr double kPickerPadding = 12;
constexpr double kPickerChevronWidth = 7;
constexpr double kPickerSpacing = 6;
constexpr double kPickerMaxTitleWidth = 220;
constexpr double kPickerFocusMargin = 3;

}  // namespace

QuorinPicker::QuorinPicker(std::vector<QuorinPickerOption> options, std::string selection,
                           DesktopAppearance& appearance, QWidget* parent)
    : QAbstractButton(parent),
      options_(std::move(options)),
      selection_(std::move(selection)),
      appearance_(appearance) {
    setFont(SettingsDesignTokens::font(13));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    // The button's text is the current title, which accessibility reads when the owner names
    // the picker nothing else.
    setText(currentTitle());
    connect(this, &QAbstractButton::clicked, this, &QuorinPicker::openMenu);
    connect(&appearance_, &DesktopAppearance::changed, this, qOverload<>(&QWidget::update));
}

QString QuorinPicker::currentTitle() const {
    return QString::fromStdString(QuorinPickerOptions::label(selection_, options_));
}

// Emits nothing, so an owner can push its own value in without hearing it back. The title may
// differ in width, hence the new layout as well as the repaint.
void QuorinPicker::setSelection(std::string value) {
    selection_ = std::move(value);
    setText(currentTitle());
    updateGeometry();
    update();
}

void QuorinPicker::setOptions(std::vector<QuorinPickerOption> options) {
    // An equal list leaves the face and an open menu untouched.
    if (options == options_) return;
    options_ = std::move(options);
    setText(currentTitle());
    updateGeometry();
    update();
    // A closed menu needs no refill, as openMenu builds a new one each time.
    if (menu_ && menu_->isVisible()) fillMenu();
}

void QuorinPicker::openMenu() {
    // Comes before the menu is filled, so options set by a directly connected slot are already in
    // it when it pops up.
    emit menuAboutToOpen();
    // The previous menu is deleted only once control is back in the event loop, so it survives if
    // this call came from one of its own signals.
    if (menu_) menu_->deleteLater();
    menu_ = new QMenu(this);
    menu_->setAccessibleName(accessibleName());
    connect(menu_, &QMenu::triggered, this, [this](QAction* item) {
        const auto value = item->data().toString().toStdString();
        // Choosing the current item again reports nothing. The click may have flipped its check
        // mark, but the next opening starts from a new menu.
        if (value == selection_) return;
        // The selection is stored first, so a slot that asks for selection() gets the new value.
        setSelection(value);
        emit selectionChanged(selection_);
    });
    fillMenu();
    menu_->popup(mapToGlobal(QPoint(0, height())));
}

void QuorinPicker::fillMenu() {
    // The items of an open menu are kept and rewritten, never deleted: a screen reader may be
    // reading them as the options change.
    const auto items = menu_->actions();
    for (std::size_t i = 0; i < options_.size(); ++i) {
        const auto& option = options_[i];
        QAction* item = i < static_cast<std::size_t>(items.size()) ? items[static_cast<qsizetype>(i)] : menu_->addAction(QString());
        item->setText(QString::fromStdString(option.title));
        item->setData(QString::fromStdString(option.value));
        item->setCheckable(true);
        item->setChecked(option.value == selection_);
        // An earlier, shorter list may have hidden this item.
        item->setVisible(true);
    }
    for (auto i = static_cast<qsizetype>(options_.size()); i < items.size(); ++i) items[i]->setVisible(false);
    // A menu already on screen takes its new size.
    if (menu_->isVisible()) menu_->adjustSize();
}

QSize QuorinPicker::sizeHint() const {
    // A title 100 wide gives 24 + 100 + 6 + 7 + 6 = 143; beyond 220 the title is capped, so the
    // widest picker is 263.
    const double title =
        std::min(kPickerMaxTitleWidth, std::ceil(QFontMetricsF(font()).horizontalAdvance(currentTitle())));
    const double width =
        2 * kPickerPadding + title + kPickerSpacing + kPickerChevronWidth + 2 * kPickerFocusMargin;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(kPickerHeight + 2 * kPickerFocusMargin)};
}

QSize QuorinPicker::minimumSizeHint() const { return sizeHint(); }

void QuorinPicker::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() == Qt::NoModifier &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Down)) {
        openMenu();
        return;
    }
    // Space is left to the base class, whose click reaches openMenu through the clicked signal.
    QAbstractButton::keyPressEvent(event);
}

void QuorinPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Dimmed while disabled, as the kit's buttons are.
    if (!isEnabled()) painter.setOpacity(0.4);
    const SettingsDesignTokens tokens(appearance_);
    const QRectF face = QRectF(rect()).adjusted(kPickerFocusMargin, kPickerFocusMargin, -kPickerFocusMargin,
                                                -kPickerFocusMargin);
    const QPainterPath capsule = SettingsControlShape::path(face, SettingsControlShape::Form::capsule);
    painter.fillPath(capsule, tokens.color(QuorinSettingsMetrics::pickerPillFill));
    QPainterPath border;
    // Half a pixel inwards, with the radius cut to match, keeps the 1-wide stroke inside the face.
    border.addRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), face.height() / 2 - 0.5,
                          face.height() / 2 - 0.5);
    painter.setPen(QPen(tokens.color(QuorinSettingsMetrics::rowBorder), 1));
    painter.drawPath(border);
    if (isDown()) painter.fillPath(capsule, QColor(0, 0, 0, 20));

    // The size hint in reverse: a widget 143 wide has a face of 137, which leaves 100 for the
    // title. Longer titles are elided to this width.
    const double titleWidth = face.width() - 2 * kPickerPadding - kPickerSpacing - kPickerChevronWidth;
    painter.setFont(font());
    painter.setPen(tokens.color(QuorinSettingsMetrics::textPrimary));
    const QString title = QFontMetricsF(font()).elidedText(currentTitle(), Qt::ElideMiddle, titleWidth);
    painter.drawText(QRectF(face.left() + kPickerPadding, face.top(), titleWidth, face.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
    const QRectF chevrons(face.right() - kPickerPadding - kPickerChevronWidth, face.center().y() - 5,
                          kPickerChevronWidth, 10);
    paintGlyph(painter, chevrons, KitGlyph::chevronUpDown, tokens.color(QuorinSettingsMetrics::textSecondary),
               1.5);
    if (hasFocus()) tokens.paintCapsuleFocusRing(painter, face);
}

}  // namespace app
