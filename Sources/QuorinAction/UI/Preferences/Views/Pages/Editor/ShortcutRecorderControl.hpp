#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

#include "QuorinAction/UI/Preferences/Controllers/Editor/ShortcutControlController.hpp"

class QKeyEvent;
class QLabel;

namespace app {

class DesktopAppearance;

/// The keysym and modifier mask of a key event, as the recorder and the global shortcuts take
/// them; none for a key they cannot name.
struct RecorderKey {
    std::uint32_t keysym = 0;
    std::uint32_t modifiers = 0;

    static std::optional<RecorderKey> from(const QKeyEvent& event);
    /// The modifiers held after a press or release of a modifier key; none for other keys.
    static std::optional<std::uint32_t> modifiersAfter(const QKeyEvent& event);
};

/// One key cap of the recording popover.
class KeyCap final : public QWidget {
    Q_OBJECT

public:
    KeyCap(const QString& symbol, DesktopAppearance& appearance, QWidget* parent = nullptr);

    void setLook(const QString& symbol, bool isPressed, bool isAccent, bool isDashed);
    QString symbol() const { return symbol_; }
    bool isPressed() const { return pressed_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DesktopAppearance& appearance_;
    QString symbol_;
    bool pressed_ = false;
    bool accent_ = false;
    bool dashed_ = false;
};

/// The popover that records a key combination: "Press Shortcut", the modifier caps lit while
/// held, the recorded key, and the refusal or the hint. It takes the keyboard while it shows;
/// however it goes (a choice, Escape, a click outside, its window closing) the control's
/// hotkeys are resumed.
class ShortcutRecordingPopover final : public QFrame {
    Q_OBJECT

public:
    ShortcutRecordingPopover(ShortcutControlController& controller, DesktopAppearance& appearance,
                             QWidget* parent = nullptr);
    ~ShortcutRecordingPopover() override;

    void showBelow(QWidget* anchor);
    QLabel& title() const { return *title_; }
    QLabel& message() const { return *message_; }
    KeyCap& keyCap() const { return *key_; }
    const std::vector<KeyCap*>& modifierCaps() const { return modifiers_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();

    ShortcutControlController& controller_;
    DesktopAppearance& appearance_;
    QLabel* title_;
    std::vector<KeyCap*> modifiers_;
    KeyCap* key_;
    QLabel* message_;
    core::Subscription changes_;
    core::Subscription closing_;
};

/// The hotkey control: a capsule button with the shortcut ("Record Shortcut" when none) that
/// opens the recording popover below it, and under it, when the X server would not give the
/// saved combination, the reason. Owns its controller.
class ShortcutRecorderControl final : public QWidget {
    Q_OBJECT

public:
    ShortcutRecorderControl(std::unique_ptr<ShortcutControlController> controller, int width,
                            DesktopAppearance& appearance, QWidget* parent = nullptr);
    ~ShortcutRecorderControl() override;

    ShortcutControlController& controller() const { return *controller_; }
    QAbstractButton& button() const { return *button_; }
    QLabel& problem() const { return *problem_; }
    /// The open popover, none while closed.
    ShortcutRecordingPopover* popover() const { return popover_; }
    void openPopover();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    std::unique_ptr<ShortcutControlController> controller_;
    DesktopAppearance& appearance_;
    QAbstractButton* button_;
    QLabel* problem_;
    QPointer<ShortcutRecordingPopover> popover_;
    core::Subscription changes_;
};

}  // namespace app
