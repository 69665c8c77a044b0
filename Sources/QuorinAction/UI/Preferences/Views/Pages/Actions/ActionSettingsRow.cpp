/*
 * Shows one action as a row of controls and writes the user's changes back through bindings and a
 * draft. The constructor builds the controls once and ends with `refresh()`, which reads the
 * enablement, presentation and alias again and pushes them into the widgets. Flipping the switch
 * writes through the binding and then refreshes, while typing an alias goes to the draft at each
 * keystroke. The main button and the chevron both open the action's settings. The alias field and
 * recorder exist only for bindable actions, so code using them must allow for null.
 */
#include "QuorinAction/UI/Preferences/Views/Pages/Actions/ActionSettingsRow.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include "Core/Actions/ActionIdentity.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Icons/ActionIconView.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinToggle.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsChevronButton.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/ShortcutRecorderControl.hpp"

namespace app {

namespace {

using Palette = SettingsDesignRules::Palette;

/// The row's main button: icon, title (dimmed while off) and subtitle; the whole row its hit
/// area.
class ActionTitleButton final : public QAbstractButton {
  public:
    ActionTitleButton(DesktopAppearance& appearance, std::filesystem::path icons, QWidget* parent)
        : QAbstractButton(parent), appearance_(appearance), icons_(std::move(icons)) {
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Colours are looked up while painting, so a repaint is enough to follow a change of
        // appearance.
        connect(&appearance_, &DesktopAppearance::changed, this, qOverload<>(&QWidget::update));
    }
    // Hides `QWidget::show()`, so it is reachable only through this type. A subtitle coming or
    // going changes the size hint, hence `updateGeometry()` as well as `update()`.
    void show(const core::ActionIcon& icon, const std::string& title, const std::optional<std::string>& subtitle, bool on) {
        icon_ = icon;
        setText(QString::fromStdString(title));
        subtitle_ = subtitle;
        on_ = on;
        updateGeometry();
        update();
    }
    // The vertical size policy is fixed, so this height is the one the layout uses: 34 with a
    // subtitle, 22 without.
    QSize sizeHint() const override { return {120, subtitle_ ? 34 : 22}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const SettingsDesignTokens tokens(appearance_);
        const QColor secondary = tokens.color(Palette::secondaryText);
        // The 18-pixel icon is centred vertically: in a button 34 high it starts at 8, in one 22
        // high at 2.
        ActionIconView::paint(painter, QRectF(0, (height() - 18) / 2.0, 18, 18), icon_, 14, 1, secondary, icons_);
        const int left = 28;
        const QFont titleFont = SettingsDesignTokens::font(13);
        painter.setFont(titleFont);
        painter.setPen(on_ ? tokens.color(Palette::primaryText) : secondary);
        const QFontMetrics metrics(titleFont);
        const int titleHeight = metrics.height();
        const int subtitleHeight = subtitle_ ? QFontMetrics(SettingsDesignTokens::captionFont()).height() + 1 : 0;
        // Title and subtitle are centred as one block; `subtitleHeight` already includes the
        // one-pixel gap between them, and is 0 without a subtitle.
        const int top = (height() - titleHeight - subtitleHeight) / 2;
        // The text starts at 28, which is the icon plus a gap of 10, and stops 8 short of the
        // right edge. A button 120 wide leaves 84 for text; a very narrow one gives 0 rather than
        // a negative width.
        const int width = std::max(0, this->width() - left - 8);
        painter.drawText(QRect(left, top, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(text(), Qt::ElideRight, width));
        if (subtitle_) {
            painter.setFont(SettingsDesignTokens::captionFont());
            painter.setPen(secondary);
            painter.drawText(QRect(left, top + titleHeight + 1, width, subtitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetrics(SettingsDesignTokens::captionFont())
                                 .elidedText(QString::fromStdString(*subtitle_), Qt::ElideRight, width));
        }
        if (hasFocus()) {
            QPainterPath ring;
            // Inset by one pixel on each side to keep the ring's path within the widget's bounds.
            ring.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
            tokens.paintFocusRing(painter, ring);
        }
    }

  private:
    DesktopAppearance& appearance_;
    std::filesystem::path icons_;
    core::ActionIcon icon_;
    std::optional<std::string> subtitle_;
    bool on_ = true;
};

}  // namespace

// `collaborators` is moved into `c_` first, so everything after it, `draft_` included, must read
// from `c_`. That relies on `c_` being declared before `draft_`.
ActionSettingsRow::ActionSettingsRow(Collaborators collaborators, QWidget* parent)
    : QWidget(parent), c_(std::move(collaborators)), draft_(c_.bindings, c_.action->id()) {
    setObjectName(QString::fromStdString("ActionSettingsRow:" + c_.action->id()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 3, 0, 3);
    row->setSpacing(10);
    toggle_ = new QuorinToggle(c_.appearance, this);
    row->addWidget(toggle_);
    connect(toggle_, &QAbstractButton::toggled, this, [this](bool on) {
        // A locked or unset binding is not written to. The refresh that follows puts the switch
        // back to what the binding reports, so a change that did not take effect does not stay on
        // screen.
        if (enabled_.set && !enabled_.lockReason) enabled_.set(on);
        refresh();
    });
    auto* main = new ActionTitleButton(c_.appearance, c_.customIconsDirectory, this);
    main_ = main;
    main_->setToolTip("Configure Action");
    row->addWidget(main_, 1);
    const auto open = [this] { c_.router.open(*c_.action); };
    connect(main_, &QAbstractButton::clicked, this, open);
    // For other actions `alias_` and `shortcut_` keep their null defaults, which the accessors
    // pass on.
    if (core::ActionIdentity::isBindable(*c_.action)) {
        alias_ = new QLineEdit(this);
        alias_->setPlaceholderText("alias");
        alias_->setFixedWidth(88);
        alias_->setText(QString::fromStdString(draft_.text()));
        // `textEdited` fires for the user's typing but not for `setText()`, so the text set by
        // `refresh()` never comes back as an edit. The message is forwarded even when empty, since
        // that is what clears an earlier one.
        connect(alias_, &QLineEdit::textEdited, this, [this](const QString& text) {
            const auto message = draft_.edit(text.toStdString());
            if (c_.onAliasMessage) c_.onAliasMessage(message);
        });
        row->addWidget(alias_);
        // The controller's key is the action's id behind a fixed prefix: an id of `copy` gives
        // `actionHotkey.copy`.
        shortcut_ = new ShortcutRecorderControl(
            std::make_unique<ShortcutControlController>("actionHotkey." + c_.action->id(), c_.hotkeys, c_.clock), 120,
            c_.appearance, this);
        row->addWidget(shortcut_);
    }
    configure_ = new SettingsChevronButton(c_.appearance, this);
    row->addWidget(configure_);
    connect(configure_, &QAbstractButton::clicked, this, open);
    refresh();
}

void ActionSettingsRow::refresh() {
    // The binding is made anew each time because the lock reason is a value held in it; the
    // switch's locked state and tooltip are only as recent as the last refresh.
    enabled_ = ActionEnablement::binding(c_.action, c_.disabledActionIDs, c_.disabledPackages, c_.enablement);
    const auto presented = c_.customizations.presented(*c_.action, core::ActionPresentationSurface::table);
    const bool on = enabled_.get();
    toggle_->showValue(on);
    toggle_->setEnabled(!enabled_.lockReason);
    toggle_->setToolTip(enabled_.lockReason ? QString::fromStdString(*enabled_.lockReason) : QString());
    const auto title = QString::fromStdString(presented.title);
    toggle_->setAccessibleName("Enable " + title);
    // `main_` is declared as a plain button because the concrete type is local to this source
    // file. The cast holds as long as the constructor stores nothing else there.
    static_cast<ActionTitleButton*>(main_)->show(presented.icon, presented.title, c_.subtitle, on);
    main_->setAccessibleName(title);
    configure_->setAccessibleName("Configure " + title);
    if (alias_) {
        alias_->setAccessibleName("Alias for " + title);
        const auto text = QString::fromStdString(draft_.text());
        // Setting text moves the cursor to the end and drops the selection and undo history, so
        // the field is left alone when it already matches.
        if (alias_->text() != text) alias_->setText(text);
    }
    if (shortcut_) shortcut_->setAccessibleName("Hotkey for " + title);
}

}  // namespace app
