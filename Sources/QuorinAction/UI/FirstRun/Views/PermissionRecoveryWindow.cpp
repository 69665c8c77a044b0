/*
 * Builds a fixed-size window whose middle swaps between a block asking for accessibility and a
 * line confirming it. The constructor lays out both, picks one from the current permission, then
 * subscribes so later changes swap them live. User actions, permission changes, hiding and closing
 * all go to the controller, which holds the completion and dismissal callbacks and reaches back
 * through the `Window` interface to close the window. A monitoring lease runs from show to hide.
 */
#include "QuorinAction/UI/FirstRun/Views/PermissionRecoveryWindow.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include "Core/System/Localization.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Design/KitButton.hpp"
#include "QuorinAction/UI/FirstRun/Views/FirstRunLabel.hpp"

namespace app {

namespace {

// Shared by the granted text and the granted symbol. The text takes it as a style sheet colour,
// where `name()` turns 52, 199, 89 into `#34c759`.
constexpr QColor grantedGreen{52, 199, 89};

}  // namespace

// `services` is moved into `s_` first, so the controller and the lease are built from `s_`, not
// from the emptied parameter. This relies on `s_` being declared before both of them in the class.
PermissionRecoveryWindow::PermissionRecoveryWindow(bool isUpdate, Services services, std::function<void()> onComplete,
                                                   std::function<void()> onDismiss)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
      isUpdate_(isUpdate),
      s_(std::move(services)),
      controller_(s_.clock, std::move(onComplete), std::move(onDismiss)),
      lease_(s_.permissions) {
    controller_.attach(this);
    setObjectName(QStringLiteral("PermissionRecoveryWindow"));
    setWindowTitle(firstRunText(isUpdate ? "Velloq Updated" : "Velloq Permissions"));
    // With margins of 22 the content gets 440 - 44 = 396 pixels across and 216 down. The long
    // texts have to wrap within that width because the window cannot grow.
    setFixedSize(440, 260);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(16);
    auto* header = new QVBoxLayout;
    header->setSpacing(8);
    symbol_ = new QLabel(this);
    symbol_->setFixedSize(40, 40);
    header->addWidget(symbol_, 0, Qt::AlignHCenter);
    auto* title = firstRunLabel(firstRunText(isUpdate ? "Velloq Has Been Updated" : "Accessibility Access Required"), 17,
                                QFont::Bold, this);
    title->setAlignment(Qt::AlignCenter);
    header->addWidget(title);
    auto* message = firstRunLabel(
        firstRunText(isUpdate ? "Velloq needs accessibility switched on again to continue detecting text selections."
                               : "Velloq needs Accessibility access to detect selected text and display action bars."),
        13, QFont::Normal, this);
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    message->setForegroundRole(QPalette::PlaceholderText);
    message->setContentsMargins(8, 0, 8, 0);
    header->addWidget(message);
    column->addLayout(header);

    grantedRow_ = new QWidget(this);
    auto* grantedLine = new QHBoxLayout(grantedRow_);
    grantedLine->setContentsMargins(0, 4, 0, 4);
    grantedLine->setSpacing(6);
    auto* grantedText = firstRunLabel(QStringLiteral("\u2714  ") + firstRunText("Accessibility Permission Granted"), 13,
                                      QFont::DemiBold, grantedRow_);
    grantedText->setStyleSheet(QStringLiteral("color: %1").arg(grantedGreen.name()));
    grantedLine->addStretch(1);
    grantedLine->addWidget(grantedText);
    grantedLine->addStretch(1);
    column->addWidget(grantedRow_);

    grantBlock_ = new QWidget(this);
    auto* grantColumn = new QVBoxLayout(grantBlock_);
    grantColumn->setContentsMargins(0, 0, 0, 0);
    grantColumn->setSpacing(8);
    // The button exists only where granting can work. With a reason set, the block holds just the
    // label below, which then shows that reason instead of the restart hint.
    if (s_.ungrantableReason.empty()) {
        auto* grant = new KitButton(KitButton::Kind::primary, firstRunText("Turn On Accessibility"), s_.appearance, grantBlock_);
        grant->setAccessibleName(grant->text());
        grant->setFocusPolicy(Qt::StrongFocus);
        // `requestAnswer_` is still null when this is connected. The lambda captures `this` and
        // reads the member at the click, by which time the constructor has set it. The string
        // returned by the request replaces the hint.
        connect(grant, &QAbstractButton::clicked, this, [this] {
            requestAnswer_->setText(QString::fromStdString(s_.permissions->requestAccessibilityPermission(true)));
        });
        grantColumn->addWidget(grant, 0, Qt::AlignHCenter);
    }
    requestAnswer_ = firstRunLabel(
        s_.ungrantableReason.empty()
            ? firstRunText("Applications that were already open may need a restart.")
            : QString::fromStdString(s_.ungrantableReason),
        11, QFont::Normal, grantBlock_);
    requestAnswer_->setAlignment(Qt::AlignCenter);
    requestAnswer_->setWordWrap(true);
    requestAnswer_->setForegroundRole(QPalette::PlaceholderText);
    grantColumn->addWidget(requestAnswer_);
    column->addWidget(grantBlock_);
    // Takes up the height left over, so Later stays at the bottom whichever of the two blocks is
    // showing.
    column->addStretch(1);

    auto* footer = new QHBoxLayout;
    auto* later = new KitButton(KitButton::Kind::secondary, firstRunText("Later"), s_.appearance, this);
    later->setAccessibleName(later->text());
    later->setFocusPolicy(Qt::StrongFocus);
    connect(later, &QAbstractButton::clicked, this, [this] { controller_.handleDismiss(); });
    footer->addWidget(later);
    footer->addStretch(1);
    column->addLayout(footer);

    // Sets the first state before the window is shown, so the two blocks never appear together.
    showState(s_.permissions->isAccessibilityGranted());
    // Changes only: a window that opens granted shows it but does not complete by itself.
    permissionWatch_ = s_.permissions->isAccessibilityGrantedPublisher().subscribe([this](bool granted) {
        showState(granted);
        // A change that arrives while the window is hidden still updates its look, but the
        // controller does not hear of it.
        if (isVisible()) controller_.permissionChanged(granted);
    });
}

// Detaches first, while the window is still whole, so the controller is not left with a pointer to
// it while the members are destroyed.
PermissionRecoveryWindow::~PermissionRecoveryWindow() { controller_.attach(nullptr); }

// Centres on the primary screen's available area before showing, so the window does not jump. For
// an area of 1920 x 1040 at the origin the centres are (959, 519) and (219, 129), which puts the
// corner at (740, 390). Without a screen the position is left alone.
void PermissionRecoveryWindow::present() {
    if (const auto* screen = QApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    show();
    raise();
    activateWindow();
}

// Granted wins over the wording: the shield shows in both variants, and `isUpdate_` only chooses
// between the two symbols for the missing permission. Exactly one of the two blocks is left
// visible.
void PermissionRecoveryWindow::showState(bool granted) {
    const char* name = granted ? "checkmark.shield.fill"
                               : (isUpdate_ ? "arrow.triangle.2.circlepath.circle.fill" : "hand.raised.square.fill");
    symbol_->setPixmap(firstRunSymbol(name, 40, granted ? grantedGreen : s_.appearance.controlAccent()));
    grantedRow_->setVisible(granted);
    grantBlock_->setVisible(!granted);
}

void PermissionRecoveryWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    lease_.begin();
}

// Ends the lease begun in `showEvent`. Hiding without closing also comes through here, so the
// controller hears of a disappearance even when no close event was sent.
void PermissionRecoveryWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    lease_.end();
    controller_.viewDisappeared();
}

// Qt sends the close event before it hides the window, so on a close the controller gets
// `windowWillClose` ahead of `viewDisappeared`.
void PermissionRecoveryWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    controller_.windowWillClose();
}

// The controller's way to close the window. It goes through `close()`, so `closeEvent` runs just
// as when the user closes it.
void PermissionRecoveryWindow::closeWindow() { close(); }

// Reads the colour at each paint, so a changed appearance shows at the next repaint.
void PermissionRecoveryWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), s_.appearance.windowColor());
}

}  // namespace app
