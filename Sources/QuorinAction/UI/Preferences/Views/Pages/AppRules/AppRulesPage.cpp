/*
 * Shows the user's app rules as a card of rows and sends each edit back to the rule engine. The
 * page scans the installed applications once, builds the card from services_.rules.userRules(),
 * and builds it anew whenever the engine publishes. A row keeps only a copy of its rule: its
 * switch and menu derive a changed rule with AppRuleEdits and hand it to callbacks made in row().
 * Those callbacks queue the engine call, so a row is replaced only after its own signal handler
 * has returned.
 */
#include "QuorinAction/UI/Preferences/Views/Pages/AppRules/AppRulesPage.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "QuorinAction/UI/Icons/SymbolIcons.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PackagesAndRulesPorts.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"
#include "QuorinAction/UI/Preferences/Kit/KitLabel.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinButton.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinSettingsPage.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinToggle.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDivider.hpp"
#include "QuorinAction/UI/Preferences/Model/AppRuleEdits.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/PageParts.hpp"

namespace app {

AppRulesPage::AppRulesPage(PackagesAndRulesServices& services, SettingsRouter& router, DesktopAppearance& appearance,
                           QWidget* parent)
    : QWidget(parent), services_(services), router_(router), appearance_(appearance) {
    setObjectName("SettingsPage:appRules");
    setAccessibleName(tr("App Rules"));
    InstalledAppsScanner scanner(services_.applicationFolders);
    // The pair's key is built before its value, so bundleIdentifier is copied before app is moved
    // from. On a duplicate identifier emplace() keeps the entry already there, so the first
    // scanned application wins. The scan isn't repeated, so an application installed while the
    // page exists is listed by its identifier alone.
    for (auto& app : scanner.scanInstalledApps()) installed_.emplace(app.bundleIdentifier, std::move(app));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new QuorinSettingsPage(this);
    outer->addWidget(page);
    auto* content = new QWidget;
    content_ = new QVBoxLayout(content);
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(6);
    page->addPart(content);
    auto* footnote = new KitLabel(tr("Configure per-app trigger and paste behavior."), SettingsDesignTokens::captionFont(),
                                  SettingsDesignRules::Palette::secondaryText, appearance);
    footnote->setContentsMargins(4, 0, 0, 0);
    page->addPart(footnote);
    // content_ must be set by now, since rebuild() uses it. The direct call below fills the page
    // whether or not subscribing delivers the current rules at once.
    rules_ = services_.rules.userRulesPublisher().subscribe([this](const std::vector<core::AppRule>&) { rebuild(); });
    rebuild();
}

// Builds a complete new card and swaps it for the old one instead of patching rows, so the rows,
// the dividers and the empty state all come from one read of the rules.
void AppRulesPage::rebuild() {
    auto* list = new QWidget;
    auto* card = PageParts::insetCard(list, appearance_);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const auto& rules = services_.rules.userRules();
    if (rules.empty()) {
        auto* empty = new QWidget(list);
        empty->setObjectName("NoAppRules");
        auto* layout = new QVBoxLayout(empty);
        layout->setContentsMargins(16, 24, 16, 24);
        layout->setSpacing(8);
        auto* symbol = new QLabel(empty);
        symbol->setPixmap(PageParts::tintedSymbol("shield", 32, SettingsDesignRules::Palette::secondaryText, appearance_));
        symbol->setAlignment(Qt::AlignCenter);
        layout->addWidget(symbol);
        auto* title = new KitLabel(tr("No App Rules Configured"), SettingsDesignTokens::font(15, FontWeight::semibold),
                                   SettingsDesignRules::Palette::primaryText, appearance_, empty);
        title->setAlignment(Qt::AlignCenter);
        layout->addWidget(title);
        auto* description = PageParts::text(
            tr("Velloq works in all applications by default. Add an application to configure per-app rules or exclusions."),
            SettingsDesignTokens::font(12), SettingsDesignRules::Palette::secondaryText, appearance_, empty);
        description->setAlignment(Qt::AlignCenter);
        layout->addWidget(description);
        auto* add = new QuorinButton(tr("Add Application"), QuorinButton::ControlSize::regular, appearance_, empty);
        add->setAccessibleName(tr("Add Application"));
        add->setProminent(false);
        connect(add, &QAbstractButton::clicked, this, [this] { router_.push(SettingsPage::addApplication()); });
        layout->addWidget(add, 0, Qt::AlignCenter);
        rows->addWidget(empty);
    }
    for (std::size_t index = 0; index < rules.size(); ++index) {
        // Dividers go between rows: three rules get two, before index 1 and index 2. The inset of
        // 56 lines them up with the names in AppRuleRow: 16 of left margin, 28 of icon and 12 of
        // spacing.
        if (index > 0) rows->addWidget(new SettingsDivider(appearance_, {.insetLeading = 56}, list));
        rows->addWidget(row(rules[index]));
    }
    // The card replaces the previous one in the first slot of the content column.
    if (auto* previous = content_->itemAt(0)) {
        if (auto* widget = previous->widget()) {
            // removeWidget() only takes the card out of the layout; it would stay a visible child,
            // hence hide(). deleteLater() keeps the old rows alive until control is back in the
            // event loop, so a rebuild reached from one of their handlers doesn't destroy the
            // object that is running.
            content_->removeWidget(widget);
            widget->hide();
            widget->deleteLater();
        }
    }
    content_->insertWidget(0, card);
}

// Pairs the rule with its scanned application, or with null when none has that identifier. The
// pointer leads into installed_, which is filled only in the constructor, and the row reads it
// only while being built.
QWidget* AppRulesPage::row(const core::AppRule& rule) {
    const auto id = AppRuleEdits::bundleID(rule);
    const auto found = installed_.find(id);
    const InstalledAppInfo* app = found == installed_.end() ? nullptr : &found->second;
    const auto file = services_.rulesFile;
    return new AppRuleRow(
        rule, app, appearance_,
        [this, file](core::AppRule updated) {
            // A later turn: the engine's publication rebuilds the list, this row with it.
            QMetaObject::invokeMethod(this, [this, file, updated = std::move(updated)] { services_.rules.addOrUpdateRule(updated, file); },
                                      Qt::QueuedConnection);
        },
        [this, file, id = rule.id()] {
            // The page is the context object, not the row: the call still runs when the row has
            // gone, and Qt drops it if the page is destroyed first.
            QMetaObject::invokeMethod(this, [this, file, id] { services_.rules.removeRule(id, file); }, Qt::QueuedConnection);
        });
}

// Reads the rule and the application once; a changed rule appears through the new row that
// rebuild() makes. The handlers capture the rule and the callbacks by value because the references
// may not outlive construction, so each edit starts from the rule as it was when the row was
// built.
AppRuleRow::AppRuleRow(const core::AppRule& rule, const InstalledAppInfo* app, DesktopAppearance& appearance,
                       std::function<void(core::AppRule)> update, std::function<void()> remove, QWidget* parent)
    : QWidget(parent) {
    const auto id = AppRuleEdits::bundleID(rule);
    setObjectName(QString::fromStdString("AppRule:" + id));
    const bool disabled = AppRuleEdits::isDisabled(rule);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(12);

    auto* icon = new QLabel(this);
    // Two cases lead to a symbol: no matching application, or one whose icon comes back null.
    const QIcon image = app ? PageParts::applicationIcon(app->path) : QIcon();
    icon->setPixmap(image.isNull() ? PageParts::tintedSymbol(AppRuleEdits::isPattern(id) ? "asterisk.circle" : "app.dashed", 24,
                                                             SettingsDesignRules::Palette::secondaryText, appearance)
                                   : image.pixmap(28, 28));
    icon->setFixedSize(28, 28);
    icon->setAlignment(Qt::AlignCenter);
    auto* opacity = new QGraphicsOpacityEffect(icon);
    opacity->setOpacity(disabled ? 0.5 : 1.0);
    icon->setGraphicsEffect(opacity);
    layout->addWidget(icon);

    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    const auto nameColor = disabled ? SettingsDesignRules::Palette::secondaryText : SettingsDesignRules::Palette::primaryText;
    if (app && !app->name.empty()) {
        names->addWidget(new KitLabel(QString::fromStdString(app->name), SettingsDesignTokens::font(13), nameColor, appearance, this));
        names->addWidget(new KitLabel(QString::fromStdString(id), SettingsDesignTokens::calloutFont(),
                                      SettingsDesignRules::Palette::secondaryText, appearance, this));
    } else {
        names->addWidget(new KitLabel(QString::fromStdString(id), SettingsDesignTokens::font(13), nameColor, appearance, this));
    }
    layout->addLayout(names, 1);

    toggle_ = new QuorinToggle(appearance, this);
    // Set before connect(), so showing the initial state doesn't send an update to the engine.
    toggle_->setChecked(!disabled);
    // The accessible name tells what a press will do, not the current state: a disabled rule reads
    // "Enable in this app".
    toggle_->setAccessibleName(disabled ? tr("Enable in this app") : tr("Disable in this app"));
    connect(toggle_, &QAbstractButton::toggled, this, [rule, update](bool on) { update(AppRuleEdits::enabled(rule, on)); });
    layout->addWidget(toggle_);

    auto* more = new QToolButton(this);
    more->setIcon(QIcon(PageParts::tintedSymbol("ellipsis.circle", 18, SettingsDesignRules::Palette::secondaryText, appearance)));
    more->setAutoRaise(true);
    more->setPopupMode(QToolButton::InstantPopup);
    more->setStyleSheet("QToolButton::menu-indicator { image: none; }");
    more->setToolTip(tr("More Actions"));
    more->setAccessibleName(tr("More Actions"));
    auto* menu = new QMenu(more);
    auto* hotkeyOnly = menu->addAction(tr("Hotkey Only"));
    hotkeyOnly->setCheckable(true);
    hotkeyOnly->setChecked(AppRuleEdits::isHotkeyOnly(rule));
    // setChecked() doesn't emit triggered, so the initial state causes no edit. The new value
    // comes from flipping the captured rule; the action's own check mark isn't consulted.
    connect(hotkeyOnly, &QAction::triggered, this, [rule, update] { update(AppRuleEdits::togglingHotkeyOnly(rule)); });
    auto* copyOnly = menu->addAction(tr("Copy Result Only"));
    copyOnly->setCheckable(true);
    copyOnly->setChecked(AppRuleEdits::isPasteDenied(rule));
    connect(copyOnly, &QAction::triggered, this, [rule, update] { update(AppRuleEdits::togglingCopyResultOnly(rule)); });
    menu->addSeparator();
    auto* removal = menu->addAction(SymbolIcons::icon("trash"), tr("Remove Rule"));
    connect(removal, &QAction::triggered, this, [remove] { remove(); });
    // setMenu() doesn't take ownership; the menu is freed as a child of the button.
    more->setMenu(menu);
    menu_ = more;
    layout->addWidget(more);
}

}  // namespace app
