/*
 * Builds and paints the coach mark's card. The constructor chooses the icon, the texts and whether
 * there is a set-up button from the accessibility state, which is then fixed for the life of the
 * card. The buttons only run the callbacks they were given and do not hide the card themselves. To
 * show it, `fittingSize` gives the size to place, and `orderFront` takes the resulting frame.
 */
#include "QuorinAction/UI/FirstRun/Views/CoachMarkPanel.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include "Core/System/Localization.hpp"
#include "QuorinAction/QuorinKit/QuorinTheme.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Design/KitButton.hpp"
#include "QuorinAction/UI/FirstRun/Views/FirstRunLabel.hpp"
#include "QuorinAction/UI/Design/KitTokens.hpp"

namespace app {

CoachMarkPanel::CoachMarkPanel(bool accessibilityGranted, DesktopAppearance& appearance, std::function<void()> onSetup,
                               std::function<void()> onDismiss)
    // Past the window manager, like the bar's panels: above every window, and never focused.
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::BypassWindowManagerHint),
      appearance_(appearance) {
    setObjectName(QStringLiteral("CoachMarkPanel"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The card is owned by a shared pointer in `FirstRunGuide`; Qt deleting it on close as well
    // would free it twice.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // What window lists call it; the card itself has no title bar.
    setWindowTitle(firstRunText("Velloq Hint"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setPixmap(firstRunSymbol(accessibilityGranted ? "hand.tap" : "gearshape.fill", 18, appearance_.controlAccent()));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    const auto* title = accessibilityGranted ? "Select any text to see Velloq" : "Finish setting up Velloq";
    const auto* subtitle = accessibilityGranted ? "A bar with quick actions appears near your cursor."
                                                : "Grant Accessibility to detect your text selections.";
    texts->addWidget(firstRunLabel(firstRunText(title), 13, QFont::Medium, this));
    auto* detail = firstRunLabel(firstRunText(subtitle), 11, QFont::Normal, this);
    // A palette role instead of a fixed colour, so the subtitle follows the palette given to the
    // whole card at the end of the constructor.
    detail->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(detail);
    row->addLayout(texts);
    // With accessibility granted there is no such button: `setup_` stays null and `onSetup` is
    // never called, so users of `setupButton()` must expect null.
    if (!accessibilityGranted) {
        auto* setup = new KitButton(KitButton::Kind::secondary, firstRunText("Open Preferences"), appearance_, this);
        setup->setAccessibleName(setup->text());
        connect(setup, &QAbstractButton::clicked, this, [onSetup = std::move(onSetup)] {
            if (onSetup) onSetup();
        });
        setup_ = setup;
        row->addWidget(setup);
    }
    auto* dismiss = new QToolButton(this);
    dismiss->setAutoRaise(true);
    QColor secondary = appearance_.textColor();
    // Two opacities of 0.6 multiplied, 0.36 in all.
    secondary.setAlphaF(0.6f * 0.6f);
    dismiss->setIcon(QIcon(firstRunSymbol("xmark.circle.fill", 14, secondary)));
    dismiss->setIconSize({14, 14});
    dismiss->setAccessibleName(firstRunText("Dismiss"));
    dismiss->setToolTip(dismiss->accessibleName());
    dismiss->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent }"));
    dismiss->setGraphicsEffect(nullptr);
    connect(dismiss, &QToolButton::clicked, this, [onDismiss = std::move(onDismiss)] {
        if (onDismiss) onDismiss();
    });
    dismiss_ = dismiss;
    row->addWidget(dismiss);
    setPalette(appearance_.palette(appearance_.effectiveScheme()));
}

// Polishes the widgets and activates the layout first, so that the size hint already counts the
// final fonts and margins although the card has not been shown yet.
core::Size CoachMarkPanel::fittingSize() {
    ensurePolished();
    layout()->activate();
    const auto hint = sizeHint();
    return {double(hint.width()), double(hint.height())};
}

void CoachMarkPanel::orderFront(const core::Rect& frame) {
    // The geometry comes first, as the mask below is cut from `rect()` at the new size. Fractions
    // of a pixel are dropped.
    setGeometry(int(frame.origin.x), int(frame.origin.y), int(frame.size.width), int(frame.size.height));
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    // Round without a compositing manager too.
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
    show();
    raise();
}

void CoachMarkPanel::orderOut() { hide(); }

void CoachMarkPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Half a pixel in on each side, so that the one-pixel stroke centred on this path lies wholly
    // inside the widget instead of losing its outer half.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(shape, appearance_.windowColor());
    QColor stroke = appearance_.textColor();
    stroke.setAlphaF(0.08f);
    painter.strokePath(shape, QPen(stroke, 1));
}

}  // namespace app
