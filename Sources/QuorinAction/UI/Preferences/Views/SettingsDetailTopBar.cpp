/*
 * Builds the detail pane's control row once and then only updates it. Subscriptions to the router
 * and the toolbar model, and appearance changes, lead to refresh(), which reads the current values
 * again and sets visibility, text and enabled state; a search text change refreshes just the
 * field. User input goes the other way: chevrons call the router, the switch and the "more" menu
 * call the root, and add entries are sent through the model's actions. The add entries are cached
 * in addItems_ by refresh(), and both the add button and its menu read them from there.
 */
#include "QuorinAction/UI/Preferences/Views/SettingsDetailTopBar.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>

#include "Core/System/Localization.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Design/KitSearchField.hpp"
#include "QuorinAction/UI/Icons/SymbolIcons.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PreferencesRoot.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PreferencesToolbarModel.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinToggle.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsControlButton.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"

namespace app {

namespace {

using Tokens = SettingsDesignTokens;
using Shape = SettingsControlShape;

/// A capsule drawn behind its children (the kit's glass capsule, not interactive).
class Capsule final : public QWidget {
public:
    // With divider set, the capsule also draws a line down its middle; the flag is handed to the
    // glass painting as well.
    Capsule(DesktopAppearance& appearance, bool divider, QWidget* parent)
        : QWidget(parent), appearance_(appearance), divider_(divider) {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Tokens tokens(appearance_);
        const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        Shape::paintGlassBackground(painter, shape, Shape::Form::capsule, std::nullopt, divider_, tokens);
        if (divider_) {
            // In the 61 x 28 navigation capsule the centre is at 30.5, so the line covers x from
            // 30 to 31 exactly, and y from 7 to 21. That is the one-pixel gap between the two
            // chevrons.
            painter.fillRect(QRectF(shape.center().x() - 0.5, shape.center().y() - 7, 1, 14),
                             tokens.color(Tokens::Palette::rowDivider));
        }
        // Drawn last, so the border lies over both the glass and the divider.
        Shape::paintGlassBorder(painter, shape, Shape::Form::capsule, std::nullopt, divider_, tokens);
    }

private:
    DesktopAppearance& appearance_;
    bool divider_;
};

}  // namespace

/// A back or forward chevron, 30 × 28, drawn at 0.9 when it can go and 0.28 when it cannot.
class SettingsDetailTopBar::Chevron final : public QAbstractButton {
public:
    Chevron(bool back, DesktopAppearance& appearance, QWidget* parent)
        : QAbstractButton(parent), back_(back), appearance_(appearance) {
        setFixedSize(30, 28);
        setFocusPolicy(Qt::StrongFocus);
        // The button has no text, so this name is what a screen reader announces; the tooltip
        // repeats it for the pointer.
        setAccessibleName(QString::fromStdString(core::L(back ? "Back" : "Forward")));
        setToolTip(accessibleName());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Tokens tokens(appearance_);
        painter.setOpacity(isEnabled() ? (isDown() ? 0.6 : 0.9) : 0.28);
        const QRectF box(width() / 2.0 - 5, height() / 2.0 - 5, 10, 10);
        if (back_) {
            // The kit draws the right-pointing chevron; the back one is its mirror image.
            painter.translate(width(), 0);
            // Together with the shift by the width, this maps x to width - x. The glyph box runs
            // from 10 to 20 in a button 30 wide and so lands on itself; only the glyph inside is
            // flipped.
            painter.scale(-1, 1);
        }
        paintGlyph(painter, box, KitGlyph::chevronRight, tokens.color(Tokens::Palette::navPillForeground), 1.8);
        // The focus ring belongs to the unmirrored widget and is drawn at full strength, so both
        // the transform and the opacity are put back first.
        painter.resetTransform();
        painter.setOpacity(1);
        if (hasFocus()) {
            QPainterPath ring;
            ring.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 8, 8);
            tokens.paintFocusRing(painter, ring);
        }
    }

private:
    bool back_;
    DesktopAppearance& appearance_;
};

SettingsDetailTopBar::SettingsDetailTopBar(SettingsRouter& router, PreferencesToolbarModel& toolbar, PreferencesRoot& root,
                                           DesktopAppearance& appearance, QWidget* parent)
    : QWidget(parent), router_(router), toolbar_(toolbar), root_(root), appearance_(appearance) {
    setObjectName("SettingsDetailTopBar");
    setFixedHeight(48);
    auto* row = new QHBoxLayout(this);
    // The margins leave 48 - 10 - 6 = 32 of height, enough for the controls that are 28 high.
    row->setContentsMargins(18, 10, 18, 6);
    row->setSpacing(12);

    auto* navigation = new Capsule(appearance_, true, this);
    // Two chevrons of 30 and a spacing of 1 make 61. A change to any of these numbers moves the
    // divider off the gap.
    navigation->setFixedSize(61, 28);
    auto* chevrons = new QHBoxLayout(navigation);
    chevrons->setContentsMargins(0, 0, 0, 0);
    chevrons->setSpacing(1);
    back_ = new Chevron(true, appearance_, navigation);
    forward_ = new Chevron(false, appearance_, navigation);
    chevrons->addWidget(back_);
    chevrons->addWidget(forward_);
    connect(back_, &QAbstractButton::clicked, this, [this] { router_.goBack(); });
    connect(forward_, &QAbstractButton::clicked, this, [this] { router_.goForward(); });
    row->addWidget(navigation);

    title_ = new QLabel(this);
    title_->setObjectName("SettingsTopBarTitle");
    title_->setFont(Tokens::font(15, FontWeight::semibold));
    // A title containing markup characters is shown as written; QLabel would otherwise detect rich
    // text by itself. The switch label below does the same.
    title_->setTextFormat(Qt::PlainText);
    row->addWidget(title_);
    row->addStretch(1);

    trailing_ = new QHBoxLayout;
    trailing_->setSpacing(8);
    // The Actions page's search: the model's text, which the root hands to the page.
    search_ = new KitSearchField({[this] { return toolbar_.searchQuery.get(); },
                                  [this](const std::string& query) {
                                      // A change of the query also refreshes this field through
                                      // the subscription below, so writing an equal text back is
                                      // skipped and the two cannot keep triggering each other.
                                      if (toolbar_.searchQuery.get() != query) toolbar_.searchQuery.set(query);
                                  }},
                                 QString::fromStdString(core::L("Search")), {}, this);
    search_->setObjectName("SettingsTopBarSearch");
    search_->setAccessibleName(QString::fromStdString(core::L("Search Actions")));
    search_->setFixedSize(180, 28);
    trailing_->addWidget(search_);
    switchCapsule_ = new Capsule(appearance_, false, this);
    auto* switchRow = new QHBoxLayout(switchCapsule_);
    switchRow->setContentsMargins(10, 4, 10, 4);
    switchRow->setSpacing(8);
    switchLabel_ = new QLabel(switchCapsule_);
    switchLabel_->setFont(Tokens::font(12, FontWeight::medium));
    switchLabel_->setTextFormat(Qt::PlainText);
    switch_ = new QuorinToggle(appearance_, switchCapsule_);
    switch_->setObjectName("SettingsPageSwitch");
    switchRow->addWidget(switchLabel_);
    switchRow->addWidget(switch_);
    connect(switch_, &QAbstractButton::toggled, this, [this](bool on) {
        // The request comes first and the model is read afterwards, because the model decides what
        // the switch shows. If isOn is still false after a click to turn it on, the switch goes
        // back to off. The toggle may also have vanished by then, hence the check.
        root_.setPageToggle(on);
        // A change that waits for the user's answer (or was refused) shows the state as it is.
        if (const auto& toggle = toolbar_.pageToggle.get()) switch_->showValue(toggle->isOn);
    });
    trailing_->addWidget(switchCapsule_);

    add_ = new SettingsControlButton("plus", QString::fromStdString(core::L("Add")),
                                     {Shape::Form::capsule, std::nullopt, true, true}, appearance_, this);
    add_->setObjectName("SettingsAddControl");
    connect(add_, &QAbstractButton::clicked, this, [this] {
        // With a single entry there is nothing to choose, so its action is sent at once. With no
        // entries the button is hidden.
        if (addItems_.size() == 1) {
            toolbar_.actions.send(addItems_.front().action);
            return;
        }
        QMenu menu(this);
        fillAddMenu(menu);
        // exec() blocks until the menu closes, so the menu can live on the stack and its actions
        // fire while it still exists. It opens at the button's lower left corner.
        menu.exec(add_->mapToGlobal(QPoint(0, add_->height())));
    });
    trailing_->addWidget(add_);

    more_ = new SettingsControlButton("ellipsis", {}, {Shape::Form::circle, std::nullopt, true, true}, appearance_, this);
    more_->setObjectName("SettingsPageMenu");
    // This button shows only a symbol, so it gets its name here.
    more_->setAccessibleName(QString::fromStdString(core::L("More")));
    more_->setToolTip(more_->accessibleName());
    connect(more_, &QAbstractButton::clicked, this, [this] {
        QMenu menu(this);
        fillMoreMenu(menu);
        menu.exec(more_->mapToGlobal(QPoint(0, more_->height())));
    });
    trailing_->addWidget(more_);
    row->addLayout(trailing_);

    // The generic parameter lets one callback serve subjects of different value types. The value
    // itself is ignored because refresh() reads everything it needs.
    const auto update = [this](const auto&) { refresh(); };
    subscriptions_.push_back(router_.path().subscribe(update));
    subscriptions_.push_back(router_.historyIndex().subscribe(update));
    subscriptions_.push_back(router_.history().subscribe(update));
    subscriptions_.push_back(toolbar_.page.subscribe(update));
    subscriptions_.push_back(toolbar_.pageToggle.subscribe(update));
    subscriptions_.push_back(toolbar_.pageMenuItems.subscribe(update));
    subscriptions_.push_back(toolbar_.title.subscribe(update));
    // Typing does not pass through refresh(), so the titles, palettes and add entries are not
    // worked out again for each keystroke.
    subscriptions_.push_back(toolbar_.searchQuery.subscribe([this](const auto&) { search_->refresh(); }));
    connect(&appearance_, &DesktopAppearance::changed, this, [this] { refresh(); });
    // Fills the row for the first time. It has to stay after all the widgets are created, since
    // refresh() touches nearly all of them without null checks.
    refresh();
}

SettingsDetailTopBar::~SettingsDetailTopBar() = default;

// Defined here and not in the header because only this file has Chevron's full definition, which
// the conversion to QAbstractButton* needs.
QAbstractButton* SettingsDetailTopBar::backButton() const { return back_; }
QAbstractButton* SettingsDetailTopBar::forwardButton() const { return forward_; }

// Safe to repeat at any time after construction: it derives the whole row from current values and
// keeps nothing from the previous call except the cached add entries, which it replaces.
void SettingsDetailTopBar::refresh() {
    const Tokens tokens(appearance_);
    back_->setEnabled(router_.canGoBack());
    forward_->setEnabled(router_.canGoForward());
    back_->update();
    forward_->update();

    // A path of one page is a top-level page and shows no title; from two pages on, the last step
    // was a push.
    const bool pushed = router_.path().get().size() >= 2;
    title_->setVisible(pushed);
    if (pushed) title_->setText(QString::fromStdString(root_.title(router_.currentPage())));
    // Colours are set on each call because an appearance change arrives here too. The switch label
    // takes the same palette.
    QPalette palette = title_->palette();
    palette.setColor(QPalette::WindowText, tokens.color(Tokens::Palette::primaryText));
    title_->setPalette(palette);
    switchLabel_->setPalette(palette);

    const auto& page = toolbar_.page.get();
    // The search follows the model's page, while the add entries further down follow the router's
    // current page.
    search_->setVisible(page.is<SettingsPage::Customize>() || page.is<SettingsPage::Shortcuts>());
    search_->refresh();

    const auto& toggle = toolbar_.pageToggle.get();
    // Without a toggle only the capsule is hidden; the label and switch inside keep their last
    // values until the next toggle arrives.
    switchCapsule_->setVisible(toggle.has_value());
    if (toggle) {
        switchLabel_->setText(QString::fromStdString(toggle->label));
        // A label that was laid out hidden keeps its old width otherwise.
        switchLabel_->setMinimumWidth(switchLabel_->fontMetrics().horizontalAdvance(switchLabel_->text()) + 1);
        switch_->showValue(toggle->isOn);
        switch_->setEnabled(toggle->isEnabled);
        switch_->nameAfterRow(QString::fromStdString(toggle->label), {});
    }

    // Must be renewed before the button is updated, as its text, its visibility and its click
    // behaviour depend on the number of entries. One entry lends the button its own title, three
    // give "Add", and none leaves "Add" on a hidden button.
    addItems_ = PreferencesPlusMenu::items(router_.currentPage());
    // One entry is its own button; several open the "Add" menu. (Every entry's symbol is "plus".)
    const auto addText = QString::fromStdString(addItems_.size() == 1 ? addItems_.front().title : core::L("Add"));
    // Skips a needless layout pass when the text is unchanged. A new text changes the size the
    // button wants, which updateGeometry() reports to the layout.
    if (add_->text() != addText) {
        add_->setText(addText);
        add_->setAccessibleName(addText);
        add_->updateGeometry();
    }
    add_->setVisible(!addItems_.empty());
    more_->setVisible(!toolbar_.pageMenuItems.get().empty());
}

void SettingsDetailTopBar::fillAddMenu(QMenu& menu) const {
    for (const auto& item : addItems_) {
        if (item.startsGroup) menu.addSeparator();
        auto* action = menu.addAction(SymbolIcons::icon(item.symbol), QString::fromStdString(item.title));
        // The command is copied into the callback because a refresh while the menu is open may
        // replace addItems_ and with it the item referred to here.
        connect(action, &QAction::triggered, this, [this, command = item.action] { toolbar_.actions.send(command); });
    }
}

void SettingsDetailTopBar::fillMoreMenu(QMenu& menu) const {
    for (const auto& item : toolbar_.pageMenuItems.get()) {
        // Separators are entries of their own in this list, whereas the add menu marks the first
        // item of a group.
        if (item.isSeparator()) {
            menu.addSeparator();
            continue;
        }
        const auto title = QString::fromStdString(item.title);
        // An entry without a symbol is added as text alone, so no icon lookup is made for an empty
        // name.
        auto* action = item.symbol.empty() ? menu.addAction(title) : menu.addAction(SymbolIcons::icon(item.symbol), title);
        action->setObjectName(QString::fromStdString(item.id));
        // Qt menus have no destructive role; the entry carries it for styles and tests.
        action->setProperty("destructive", item.role == SettingsToolbarMenuItem::Role::destructive);
        // The id is copied for the same reason as the add command: the model's list can change
        // while the menu is open. The root then receives the id, not the item.
        connect(action, &QAction::triggered, this, [this, id = item.id] { root_.runPageMenuItem(id); });
    }
}

}  // namespace app
