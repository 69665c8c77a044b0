/*
 * Records a keyboard shortcut: a capsule button opens a popup that takes the keyboard and passes
 * what is pressed to the controller's recorder. RecorderKey translates Qt key events into keysyms
 * and modifier masks on the way. Nothing flows back directly; recorder and controller announce
 * changes, and each refresh() redraws from their current state. The control owns the controller,
 * while the button and the popup only borrow it, so the popup has to be gone before the controller
 * is.
 */
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/ShortcutRecorderControl.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <array>
#include <utility>

#include "Core/System/Localization.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/EditorViewSupport.hpp"

namespace app {

namespace {

using EditorPalette = SettingsDesignRules::Palette;

// The keys Qt names that the shortcuts can store, as keysyms.
constexpr std::array<std::pair<int, std::uint32_t>, 13> kNamedKeys = {{
    {Qt::Key_Space, 0x20},
    {Qt::Key_Tab, 0xff09},
    {Qt::Key_Backtab, 0xff09},
    {Qt::Key_Return, 0xff0d},
    {Qt::Key_Enter, 0xff0d},
    {Qt::Key_Escape, ShortcutRecorderMachine::escapeKeysym},
    {Qt::Key_Backspace, ShortcutRecorderMachine::backspaceKeysym},
    {Qt::Key_Delete, ShortcutRecorderMachine::deleteKeysym},
    {Qt::Key_Left, 0xff51},
    {Qt::Key_Up, 0xff52},
    {Qt::Key_Right, 0xff53},
    {Qt::Key_Down, 0xff54},
    {Qt::Key_Home, 0xff50},
}};

// The modifier caps in the order the shortcuts write them.
constexpr std::array<std::pair<const char*, std::uint32_t>, 4> kModifierCaps = {{
    {"Ctrl", Shortcut::control}, {"Alt", Shortcut::alt}, {"Shift", Shortcut::shift}, {"Super", Shortcut::super}}};

// Translates Qt's flags one by one, so Ctrl and Shift held together give `control | shift`. Flags
// without a counterpart in the shortcut mask, such as the keypad's, are dropped.
std::uint32_t maskOf(Qt::KeyboardModifiers modifiers) {
    std::uint32_t mask = 0;
    if (modifiers & Qt::ShiftModifier) mask |= Shortcut::shift;
    if (modifiers & Qt::ControlModifier) mask |= Shortcut::control;
    if (modifiers & Qt::AltModifier) mask |= Shortcut::alt;
    if (modifiers & Qt::MetaModifier) mask |= Shortcut::super;
    return mask;
}

// Separates modifier keys from the keys a shortcut can end in: none means an ordinary key. Meta
// and both Super keys count as the same modifier.
std::optional<std::uint32_t> modifierOfKey(int key) {
    switch (key) {
        case Qt::Key_Shift:
            return Shortcut::shift;
        case Qt::Key_Control:
            return Shortcut::control;
        case Qt::Key_Alt:
            return Shortcut::alt;
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
            return Shortcut::super;
        default:
            return std::nullopt;
    }
}

}  // namespace

// Goes from the most certain source to the least: letters, digits and function keys by offset,
// then the table, and the platform's own code last. Qt names a letter key the same with or without
// Shift, so Shift+B gives 'b' with Shift in the mask.
std::optional<RecorderKey> RecorderKey::from(const QKeyEvent& event) {
    const int key = event.key();
    const auto modifiers = maskOf(event.modifiers());
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return RecorderKey{static_cast<std::uint32_t>('a' + (key - Qt::Key_A)), modifiers};
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return RecorderKey{static_cast<std::uint32_t>('0' + (key - Qt::Key_0)), modifiers};
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) {
        // Function keys are consecutive on both sides: F5 is four after F1.
        return RecorderKey{ShortcutRecorderMachine::f1Keysym + static_cast<std::uint32_t>(key - Qt::Key_F1), modifiers};
    }
    // Qt reports Shift+Tab as Backtab; the table turns it back into Tab, and Shift stays in the
    // mask.
    for (const auto& [qtKey, keysym] : kNamedKeys) {
        if (qtKey == key) return RecorderKey{keysym, modifiers};
    }
    // Other keys by the X keysym the platform gives (none offscreen); letters unshifted.
    std::uint32_t native = event.nativeVirtualKey();
    // Moves a capital to its small letter, 0x42 'B' to 0x62 'b', so that one key has one keysym
    // whatever the Shift state.
    if (native >= 'A' && native <= 'Z') native += 'a' - 'A';
    // Zero means the platform named no key; the caller then ignores the event.
    if (native == 0) return std::nullopt;
    return RecorderKey{native, modifiers};
}

// Gives the modifiers held once this event has taken effect, or none for an ordinary key. The
// event's flags cannot be relied on for the very key that is changing, so its bit is set on a
// press and cleared on a release. With Ctrl held, pressing Shift gives `control | shift`; letting
// go of Ctrl then leaves `shift`.
std::optional<std::uint32_t> RecorderKey::modifiersAfter(const QKeyEvent& event) {
    const auto modifier = modifierOfKey(event.key());
    if (!modifier) return std::nullopt;
    const auto held = maskOf(event.modifiers());
    return event.type() == QEvent::KeyRelease ? held & ~*modifier : held | *modifier;
}

KeyCap::KeyCap(const QString& symbol, DesktopAppearance& appearance, QWidget* parent)
    : QWidget(parent), appearance_(appearance), symbol_(symbol) {
    setAccessibleName(symbol);
}

void KeyCap::setLook(const QString& symbol, bool isPressed, bool isAccent, bool isDashed) {
    symbol_ = symbol;
    pressed_ = isPressed;
    accent_ = isAccent;
    dashed_ = isDashed;
    setAccessibleName(symbol);
    // The width hint depends on the symbol, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QSize KeyCap::sizeHint() const {
    const QFontMetrics metrics(SettingsDesignTokens::font(12, FontWeight::medium));
    // Short symbols share a square cap and longer ones widen it: a text 10 wide stays at 26, one
    // 30 wide gives 42.
    return {std::max(26, metrics.horizontalAdvance(symbol_) + 8 + 4), 26};
}

void KeyCap::paintEvent(QPaintEvent*) {
    const SettingsDesignTokens tokens(appearance_);
    const bool dark = editorview::isDark(appearance_);
    QColor fill, border;
    // Pressed wins over accent. The recorded key is passed as both and therefore takes the pressed
    // colours.
    if (pressed_) {
        fill = tokens.accent();
        border = editorview::withAlpha(Qt::white, 0.6);
    } else if (accent_) {
        fill = editorview::withAlpha(tokens.accent(), 0.85);
        border = tokens.accent();
    } else {
        fill = dark ? editorview::withAlpha(Qt::white, 0.12) : editorview::withAlpha(Qt::white, 0.6);
        border = dark ? editorview::withAlpha(Qt::white, 0.18) : editorview::withAlpha(Qt::black, 0.12);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Leaves room below for the shadow: in a cap 26 high the box spans 1 to 24 and its shadow, one
    // pixel lower, 2 to 25.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(editorview::withAlpha(Qt::black, dark ? 0.2 : 0.05));
    painter.drawRoundedRect(box.translated(0, 1), 6, 6);
    painter.setBrush(fill);
    QPen pen(border, 1);
    // The pattern counts in pen widths, here 3 pixels drawn and 2 left open.
    if (dashed_) pen.setDashPattern({3, 2});
    painter.setPen(pen);
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.setPen(pressed_ || accent_ ? QColor(Qt::white) : tokens.color(EditorPalette::primaryText));
    painter.setFont(SettingsDesignTokens::font(12, FontWeight::medium));
    painter.drawText(box, Qt::AlignCenter, symbol_);
}

ShortcutRecordingPopover::ShortcutRecordingPopover(ShortcutControlController& controller, DesktopAppearance& appearance,
                                                   QWidget* parent)
    : QFrame(parent, Qt::Popup), controller_(controller), appearance_(appearance) {
    // Closing is what deletes the popup, and its destructor then dismisses the recording.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(editorview::qs(core::L("Record Shortcut")));
    setFixedWidth(260);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    title_ = editorview::caption({}, 11, EditorPalette::secondaryText, appearance_, this, FontWeight::medium);
    title_->setAlignment(Qt::AlignCenter);
    column->addWidget(title_);
    auto* keys = new QHBoxLayout;
    keys->setSpacing(4);
    keys->addStretch(1);
    // The caps are stored in the order of kModifierCaps, since refresh() pairs cap and modifier by
    // index.
    for (const auto& [name, mask] : kModifierCaps) {
        auto* cap = new KeyCap(editorview::qs(core::L(name)), appearance_, this);
        modifiers_.push_back(cap);
        keys->addWidget(cap);
    }
    key_ = new KeyCap(editorview::qs(core::L("Key")), appearance_, this);
    keys->addWidget(key_);
    keys->addStretch(1);
    column->addLayout(keys);
    message_ = editorview::caption({}, 10, EditorPalette::tertiaryText, appearance_, this);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    column->addWidget(message_);
    // The recorder reports what is being pressed; the controller, subscribed to below, reports
    // whether the recording is still open.
    changes_ = controller_.recorder().changed().subscribe([this](const auto&) { refresh(); });
    // A save, a clear or a cancel closes the recording; the popover goes with it.
    closing_ = controller_.changed().subscribe([this](const auto&) {
        if (!controller_.isPopoverOpen()) close();
    });
    // Title and message were created empty, so they are filled before the popup is first shown.
    refresh();
}

// Covers a popup deleted without being hidden first. After an ordinary close hideEvent() has
// already made the same call, so dismissPopover() has to bear being repeated.
ShortcutRecordingPopover::~ShortcutRecordingPopover() { controller_.dismissPopover(); }

void ShortcutRecordingPopover::refresh() {
    const auto& recorder = controller_.recorder();
    title_->setText(editorview::qs(recorder.title()));
    editorview::colorLabel(title_, recorder.isSuccessFlash() ? SettingsColor(fixedColor(KitColor::fromHex(0x34C759)))
                                                             : EditorPalette::secondaryText,
                           appearance_);
    for (std::size_t i = 0; i < modifiers_.size(); ++i) {
        // A cap lights up when its bit is in the mask: with `control | shift` held, the first and
        // third caps do.
        const bool held = (recorder.activeModifiers() & kModifierCaps[i].second) != 0;
        modifiers_[i]->setLook(editorview::qs(core::L(kModifierCaps[i].first)), held, false, false);
    }
    // Until a key is recorded, its cap is a dashed placeholder; afterwards it shows the key
    // itself.
    if (const auto& recorded = recorder.recordedShortcut()) {
        key_->setLook(editorview::qs(ShortcutRecorderMachine::keyCapText(*recorded)), true, true, false);
    } else {
        key_->setLook(editorview::qs(core::L("Key")), false, false, true);
    }
    const auto& error = recorder.errorMessage();
    // An error takes the place of the hint, and the hint returns once the error is gone.
    message_->setText(editorview::qs(error.value_or(ShortcutRecorderMachine::hint())));
    editorview::colorLabel(message_, error ? EditorPalette::warningOrange : EditorPalette::tertiaryText, appearance_);
    message_->setFont(SettingsDesignTokens::font(10));
}

void ShortcutRecordingPopover::showBelow(QWidget* anchor) {
    // Settles the size before the popup is placed, since the texts decide its height.
    adjustSize();
    editorview::showBelow(*this, *anchor);
    // The popup itself needs the keyboard focus, because its own key handlers do the recording.
    activateWindow();
    setFocus(Qt::PopupFocusReason);
}

// For Ctrl+Shift+K the recorder gets `control`, then `control | shift`, and last keyDown() with
// 'k' and both modifiers. The base class is left out on purpose of order: its handler would close
// a popup on Escape before the recorder saw the key.
void ShortcutRecordingPopover::keyPressEvent(QKeyEvent* event) {
    event->accept();
    if (const auto modifiers = RecorderKey::modifiersAfter(*event)) return controller_.recorder().modifiersChanged(*modifiers);
    // A key held down counts once; its repeats are swallowed.
    if (event->isAutoRepeat()) return;
    if (const auto key = RecorderKey::from(*event)) controller_.recorder().keyDown(key->keysym, key->modifiers);
}

// Only modifiers matter on release, as they change what is held. The release of an ordinary key is
// accepted and dropped.
void ShortcutRecordingPopover::keyReleaseEvent(QKeyEvent* event) {
    event->accept();
    if (const auto modifiers = RecorderKey::modifiersAfter(*event)) controller_.recorder().modifiersChanged(*modifiers);
}

void ShortcutRecordingPopover::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    // A click outside closes it like a cancel: the pending save goes, the hotkeys come back.
    controller_.dismissPopover();
    // Hiding alone does not delete the widget; close() does, through WA_DeleteOnClose. If the
    // hiding came from close() in the first place, Qt ignores this nested call.
    close();
}

namespace {

/// The capsule face of the control.
class ShortcutCapsule final : public QAbstractButton {
public:
    ShortcutCapsule(ShortcutControlController& controller, int width, DesktopAppearance& appearance, QWidget* parent)
        : QAbstractButton(parent), controller_(controller), appearance_(appearance), width_(width) {
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(width_, 24);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const SettingsDesignTokens tokens(appearance_);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isDown()) painter.setOpacity(0.75);
        const QRectF capsule = QRectF(rect()).adjusted(1, 1, -1, -1);
        const bool dark = editorview::isDark(appearance_);
        painter.setPen(QPen(dark ? editorview::withAlpha(Qt::white, 0.16) : editorview::withAlpha(Qt::black, 0.10), 1));
        QColor fill = dark ? editorview::withAlpha(Qt::white, 0.08) : editorview::withAlpha(Qt::white, 0.7);
        // An open recording replaces the scheme's fill with a tint of the accent.
        if (controller_.isPopoverOpen()) fill = editorview::withAlpha(tokens.accent(), 0.18);
        painter.setBrush(fill);
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        // Without a shortcut the text is a placeholder, hence smaller and in the secondary colour.
        const bool none = !controller_.effectiveShortcut();
        painter.setFont(SettingsDesignTokens::font(none ? 11.5 : 12, FontWeight::medium));
        painter.setPen(tokens.color(none ? EditorPalette::secondaryText : EditorPalette::primaryText));
        // A text that is too long loses its middle, so its beginning and its end stay readable.
        painter.drawText(capsule.adjusted(6, 0, -6, 0), Qt::AlignCenter,
                         painter.fontMetrics().elidedText(text(), Qt::ElideMiddle, width_ - 12));
        if (!isEnabled()) painter.setOpacity(0.4);
        if (hasFocus()) tokens.paintCapsuleFocusRing(painter, capsule);
    }

private:
    ShortcutControlController& controller_;
    DesktopAppearance& appearance_;
    int width_;
};

}  // namespace

// Takes over the controller. The parameter is empty after the move, so everything below goes
// through the member.
ShortcutRecorderControl::ShortcutRecorderControl(std::unique_ptr<ShortcutControlController> controller, int width,
                                                 DesktopAppearance& appearance, QWidget* parent)
    : QWidget(parent), controller_(std::move(controller)), appearance_(appearance) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    button_ = new ShortcutCapsule(*controller_, width, appearance_, this);
    connect(button_, &QAbstractButton::clicked, this, &ShortcutRecorderControl::openPopover);
    column->addWidget(button_, 0, Qt::AlignRight);
    problem_ = editorview::caption({}, 10, EditorPalette::warningOrange, appearance_, this);
    problem_->setWordWrap(true);
    problem_->setAlignment(Qt::AlignRight);
    column->addWidget(problem_);
    changes_ = controller_->changed().subscribe([this](const auto&) { refresh(); });
    refresh();
}

// Qt deletes child widgets only after this class's members are destroyed, and the popup's
// destructor still calls the controller. Deleting it here also lets its `destroyed` signal run
// refresh() while the button and the label exist.
ShortcutRecorderControl::~ShortcutRecorderControl() {
    // The popover borrows the controller: it goes first.
    delete popover_.data();
}

// One popup at a time: a second click while it exists does nothing. The controller is asked first,
// and if it does not open the recording, no popup is built.
void ShortcutRecorderControl::openPopover() {
    if (popover_) return;
    controller_->openPopover();
    if (!controller_->isPopoverOpen()) return;
    popover_ = new ShortcutRecordingPopover(*controller_, appearance_, this);
    // `destroyed` comes after the popup's destructor has dismissed the recording, so the button is
    // redrawn from the settled state, however the popup was closed.
    connect(popover_, &QObject::destroyed, this, [this] { refresh(); });
    popover_->showBelow(button_);
    refresh();
}

// Runs each time the control is shown, not just the first, so appear() has to bear repetition.
void ShortcutRecorderControl::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    controller_->appear();
}

void ShortcutRecorderControl::refresh() {
    const auto text = editorview::qs(controller_->buttonText());
    button_->setText(text);
    // A screen reader would otherwise hear bare keys: a text of "Ctrl+K" is read as "Shortcut:
    // Ctrl+K". Without a shortcut the button's text speaks for itself.
    button_->setAccessibleName(controller_->effectiveShortcut() ? editorview::qs(core::L("Shortcut")) + ": " + text : text);
    // An unavailable control stays visible but disabled, and its tooltip gives the reason.
    button_->setEnabled(controller_->isAvailable());
    button_->setToolTip(controller_->isAvailable() ? QString() : editorview::qs(core::L("Global hotkeys are not available in this session.")));
    const auto& problem = controller_->problem();
    problem_->setText(problem ? editorview::qs(*problem) : QString());
    // A hidden label takes no room in the column, so the control is only as tall as its button
    // while there is no problem.
    problem_->setVisible(problem.has_value());
    // The capsule's tint depends on whether the recording is open, which can change while the text
    // stays the same; setText() alone might not repaint it.
    button_->update();
}

}  // namespace app
