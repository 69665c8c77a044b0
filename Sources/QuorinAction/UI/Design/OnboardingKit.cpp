/*
 * Builds the first-run panel and the widgets drawn for it. The controller holds one panel at a
 * time: showing closes the old one, computes a frame from the primary screen, then builds, places
 * and activates the new one. Colours and fonts come from the kit's tokens, and the buttons, row
 * and dots paint themselves from their current state. In the permission row a change of state
 * passes through one method that updates the button, fits the detail text again and asks for a
 * repaint.
 */
#include "QuorinAction/UI/Design/OnboardingKit.hpp"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#include "QuorinAction/QuorinKit/QuorinKitStrings.hpp"
#include "QuorinAction/QuorinKit/QuorinTheme.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Design/KitTokens.hpp"
#include "QuorinAction/UI/FirstRun/Model/FirstRunPlacement.hpp"

namespace app {

namespace {

QColor kit(const KitColor& color) { return KitTokens::color(color); }

/// The panel's shape: square top corners, bottom corners of radius 24.
QPainterPath hangingShape(const QRectF& rect) {
    constexpr double radius = 24;
    QPainterPath path;
    path.moveTo(rect.topLeft());
    path.lineTo(rect.topRight());
    path.lineTo(rect.right(), rect.bottom() - radius);
    // The first point is the control point and the second the end, so the square corner only pulls
    // the curve. In a 400 x 300 rectangle this one runs from (400, 276) to (376, 300).
    path.quadTo(rect.bottomRight(), {rect.right() - radius, rect.bottom()});
    path.lineTo(rect.left() + radius, rect.bottom());
    path.quadTo(rect.bottomLeft(), {rect.left(), rect.bottom() - radius});
    path.closeSubpath();
    return path;
}

/// The top-level panel with its chrome; always in the dark scheme.
class OnboardingPanel final : public QWidget {
public:
    OnboardingPanel(QSize size, std::unique_ptr<QWidget> content)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
        setObjectName(QStringLiteral("QuorinOnboardingPanel"));
        // A close from the window system only hides the panel; deleting it stays with the
        // controller.
        setAttribute(Qt::WA_DeleteOnClose, false);
        setPalette(DesktopAppearance::shared().palette(ColorScheme::dark));
        setAutoFillBackground(false);
        // Fixed before anything reads rect(): the mask at the end of the constructor is cut from
        // it and would otherwise have the default size.
        setFixedSize(size);
        auto* layout = new QVBoxLayout(this);
        // A 400 x 300 panel leaves the content 352 x 256.
        layout->setContentsMargins(24, 20, 24, 24);
        layout->setSpacing(0);
        // The content must not be null. From here the panel owns it as its parent, so the
        // unique_ptr lets go in the next step and it is deleted only once.
        content->setParent(this);
        layout->addWidget(content.release());
        // Without a compositing manager the corners would stay square: the window is cut to
        // its shape.
        setMask(QRegion(hangingShape(QRectF(rect())).toFillPolygon().toPolygon()));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(hangingShape(QRectF(rect())), kit(QuorinTheme::panel));
    }
};

// Leaves its font and pen set on the painter, so callers draw the text last.
void drawCentredText(QPainter& painter, const QRectF& rect, const QString& text, const FontToken& font,
                     const QColor& colour) {
    painter.setFont(KitTokens::font(font));
    painter.setPen(colour);
    painter.drawText(rect, Qt::AlignCenter, text);
}

/// The permission row's grant button: a small capsule on the raised surface.
class GrantButton final : public QAbstractButton {
public:
    explicit GrantButton(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(KitTokens::font(QuorinTheme::Font::grantLabel));
        // The label gets 10 pixels at each side but the button never falls below 60: a 30 pixel
        // label gives 60, a 70 pixel label gives 90.
        return {std::max(60, metrics.horizontalAdvance(text()) + 20), 26};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Applies to all that follows, so a disabled button fades as a whole, label included.
        painter.setOpacity(isEnabled() ? 1.0 : 0.6);
        QPainterPath capsule;
        // The focus stroke is centred on this outline; the half pixel inset keeps most of its
        // width inside the widget.
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        capsule.addRoundedRect(area, area.height() / 2, area.height() / 2);
        painter.fillPath(capsule, kit(QuorinTheme::surfaceRaised));
        if (hasFocus()) painter.strokePath(capsule, QPen(kit(QuorinTheme::accent), 1.5));
        drawCentredText(painter, rect(), text(), QuorinTheme::Font::grantLabel, kit(QuorinTheme::textPrimary));
    }
};

}  // namespace

// The panel has no parent widget that would delete it, so it is dropped here.
QuorinOnboardingPanelController::~QuorinOnboardingPanelController() { close(); }

// The guarded pointer turns null if the panel is destroyed elsewhere, so this answers false then.
bool QuorinOnboardingPanelController::isVisible() const { return panel_ && panel_->isVisible(); }

void QuorinOnboardingPanelController::show(QSize size, std::unique_ptr<QWidget> content) {
    close();
    // Stays empty when there is no primary screen; the placement takes an optional frame and still
    // returns one.
    std::optional<core::Rect> screenFrame;
    if (const auto* screen = QGuiApplication::primaryScreen()) {
        const auto g = screen->geometry();
        screenFrame = core::Rect{{double(g.x()), double(g.y())}, {double(g.width()), double(g.height())}};
    }
    const auto frame = FirstRunPlacement::onboardingPanelFrame({double(size.width()), double(size.height())}, screenFrame);
    auto* panel = new OnboardingPanel(size, std::move(content));
    // Moved before it is shown, so it does not appear elsewhere first. The casts drop fractions:
    // 560.5 becomes 560.
    panel->move(int(frame.origin.x), int(frame.origin.y));
    panel_ = panel;
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void QuorinOnboardingPanelController::close() {
    if (!panel_) return;
    QWidget* panel = panel_;
    // Cleared before hiding, so a call back into the controller while the panel hides finds no
    // panel and cannot drop it twice.
    panel_ = nullptr;
    panel->hide();
    // Later: the close may come from a button inside the panel.
    panel->deleteLater();
}

QuorinPillButton::QuorinPillButton(const QString& title, bool isPrimary, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), isPrimary_(isPrimary) {
    setText(title);
    setAccessibleName(title);
    // This is the class's own constant, which hides QWidget::size().
    setFixedSize(size);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The action may be empty; a click then does nothing more.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
    // Return and the keypad's Enter are different keys to Qt, so the primary button needs a
    // shortcut for each.
    const auto keys = isPrimary ? std::vector{Qt::Key_Return, Qt::Key_Enter} : std::vector{Qt::Key_Escape};
    for (const auto key : keys) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        // Works wherever the focus is within the window. Two usable buttons of the same kind in
        // one window would make the key ambiguous, and Qt would then activate neither.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            // Going through click() makes the key run the same action as the mouse.
            if (isVisible() && isEnabled()) click();
        });
    }
}

void QuorinPillButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    const QRectF area(rect());
    capsule.addRoundedRect(area, area.height() / 2, area.height() / 2);
    QColor fill = kit(isPrimary_ ? QuorinTheme::accent : QuorinTheme::surface);
    // Divides the brightness by 1.15: a value of 230 becomes 200.
    if (isDown()) fill = fill.darker(115);
    painter.fillPath(capsule, fill);
    if (hasFocus()) {
        QPainterPath ring;
        // One pixel inside the capsule with a radius smaller by one, so both curves share a
        // centre: 19 outside and 18 inside at a height of 38. The primary button's ring is
        // translucent white because an accent ring would vanish on the accent fill.
        ring.addRoundedRect(area.adjusted(1, 1, -1, -1), area.height() / 2 - 1, area.height() / 2 - 1);
        painter.strokePath(ring, QPen(isPrimary_ ? QColor(255, 255, 255, 150) : kit(QuorinTheme::accent), 1.5));
    }
    drawCentredText(painter, area, text(), QuorinTheme::Font::button, kit(QuorinTheme::textPrimary));
}

QuorinPermissionRow::QuorinPermissionRow(const QString& title, const QString& detail, bool granted,
                                         QuorinLanguage language, std::function<void()> grant, QWidget* parent)
    : QWidget(parent), language_(language), detailText_(detail) {
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    // 12 before the dot, 16 for the dot and 10 after it; the dot's rectangle in paintEvent uses
    // the same 12 and 16, so change them together.
    row->setContentsMargins(12 + 16 + 10, 0, 12, 0);  // the dot is painted in the left room
    row->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setFont(KitTokens::font(QuorinTheme::Font::rowTitle));
    titleLabel->setStyleSheet(QStringLiteral("color: %1").arg(kit(QuorinTheme::textPrimary).name()));
    detail_ = new QLabel(this);
    detail_->setStyleSheet(QStringLiteral("color: %1").arg(kit(QuorinTheme::textDetail).name()));
    // The text's own width is ignored, so a long detail neither widens the row nor keeps the label
    // from shrinking.
    detail_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(titleLabel);
    texts->addWidget(detail_);
    row->addLayout(texts, 1);
    row->addSpacing(4);
    button_ = new GrantButton(this);
    connect(button_, &QAbstractButton::clicked, this, [grant = std::move(grant)] {
        if (grant) grant();
    });
    row->addWidget(button_);
    setAccessibleName(title);
    // Carries the whole detail, even where the label shows it cut.
    setAccessibleDescription(detail);
    // Called directly because granted_ starts false: setGranted(false) would see no change and
    // leave the button without a label.
    apply(granted);
}

void QuorinPermissionRow::setGranted(bool granted) {
    if (granted != granted_) apply(granted);
}

void QuorinPermissionRow::setGrantOffered(bool offered) { button_->setVisible(offered); }

void QuorinPermissionRow::apply(bool granted) {
    granted_ = granted;
    const auto text = QString::fromStdString(
        QuorinKitStrings::text(granted ? QuorinKitText::granted : QuorinKitText::grant, language_));
    button_->setText(text);
    button_->setAccessibleName(text);
    // Once granted, the button can no longer be clicked, so the grant action does not run again.
    button_->setEnabled(!granted);
    // The new label changes the size hint, so the layout has to ask for it again.
    button_->updateGeometry();
    fitDetail();
    QWidget::update();
}

void QuorinPermissionRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Each fit starts from the full detailText_, so a cut text grows back when the row widens.
    fitDetail();
}

void QuorinPermissionRow::fitDetail() {
    // One line: shrunk to 85 % before it is cut.
    auto font = KitTokens::font(QuorinTheme::Font::rowDetail);
    // A label without width counts as having ample room, so the text is not cut to nothing.
    const int room = detail_->width() > 0 ? detail_->width() : 10000;
    if (QFontMetrics(font).horizontalAdvance(detailText_) > room) {
        // The fraction is dropped, so 13 pixels become 11. The floor of 1 is there because Qt
        // accepts no font size of zero or less.
        font.setPixelSize(std::max(1, int(font.pixelSize() * 0.85)));
    }
    detail_->setFont(font);
    // Measured with the font just chosen; a text that fits comes back unchanged.
    detail_->setText(QFontMetrics(font).elidedText(detailText_, Qt::ElideRight, room));
}

void QuorinPermissionRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    const QRectF area(rect());
    capsule.addRoundedRect(area, area.height() / 2, area.height() / 2);
    painter.fillPath(capsule, kit(QuorinTheme::surface));
    // Centred in the height: 14 pixels from the top at a height of 44.
    const QRectF dot(12, (height() - 16) / 2.0, 16, 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kit(granted_ ? QuorinTheme::statusGranted : QuorinTheme::statusDenied));
    painter.drawEllipse(dot);
    painter.setFont(KitTokens::font({9, FontWeight::bold}));
    // The dot was drawn without a pen, and text needs one.
    painter.setPen(QColor(0, 0, 0, 178));
    painter.drawText(dot, Qt::AlignCenter, granted_ ? QStringLiteral("\u2713") : QStringLiteral("!"));
}

QuorinStepDots::QuorinStepDots(int count, int current, QWidget* parent)
    : QWidget(parent), count_(count), current_(current) {
    setFixedSize(sizeHint());
    // The value is already stored; this call sets the accessible name.
    setCurrent(current);
}

void QuorinStepDots::setCurrent(int current) {
    current_ = current;
    // Steps count from zero, so step 1 of 3 reads "2/3".
    setAccessibleName(QStringLiteral("%1/%2").arg(current + 1).arg(count_));
    update();
}

// Dots of 6 with gaps of 6 between them: three give 18 + 12 = 30. No dots would give -6, which
// becomes 0.
QSize QuorinStepDots::sizeHint() const { return {std::max(0, count_ * 6 + (count_ - 1) * 6), 6}; }

void QuorinStepDots::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int index = 0; index < count_; ++index) {
        painter.setBrush(kit(index == current_ ? QuorinTheme::textPrimary : QuorinTheme::surfaceRaised));
        // Each dot starts 12 after the last, so the third spans 24 to 30 and ends at the hinted
        // width. A current step out of range leaves no dot bright.
        painter.drawEllipse(QRectF(index * 12, 0, 6, 6));
    }
}

}  // namespace app
