/*
 * Offers two ways to add a rule for an application: picking it from a searchable list, or typing
 * an identifier. The constructor builds both tabs and starts a single deferred scan, which fills
 * choices_; from then on the search filters that stored list without reading the folders again.
 * Both ways end in add, which stores a rule if one is needed and leaves the page through the
 * router. Tabs and stacked pages are matched by index, so they must be added in the same order.
 */
#include "QuorinAction/UI/Preferences/Views/Pages/AddApplication/AddApplicationPage.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include "QuorinAction/UI/Preferences/Controllers/PackagesAndRulesPorts.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"
#include "QuorinAction/UI/Preferences/Kit/KitLabel.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinButton.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinSettingsPage.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"
#include "QuorinAction/UI/Preferences/Model/AppRuleEdits.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/PageParts.hpp"

namespace app {

namespace {
// Holds the identifier apart from the row's visible text, which mixes it with the name.
constexpr int bundleIDRole = Qt::UserRole + 1;
}

AddApplicationPage::AddApplicationPage(PackagesAndRulesServices& services, SettingsRouter& router,
                                       DesktopAppearance& appearance, QWidget* parent)
    : QWidget(parent),
      services_(services),
      router_(router),
      scanner_(services.applicationFolders),
      appSymbol_(PageParts::tintedSymbol("app.fill", 20, SettingsDesignRules::Palette::secondaryText, appearance)) {
    setObjectName("SettingsPage:addApplication");
    setAccessibleName(tr("Add Application"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(10);
    tabs_ = new QTabBar(this);
    tabs_->setAccessibleName(tr("Add Application"));
    tabs_->addTab(tr("Applications"));
    tabs_->addTab(tr("Custom"));
    tabs_->setExpanding(true);
    tabs_->setFixedWidth(240);
    layout->addWidget(tabs_, 0, Qt::AlignHCenter);
    pages_ = new QStackedWidget(this);
    layout->addWidget(pages_, 1);

    // Applications.
    auto* applications = new QWidget;
    auto* appsLayout = new QVBoxLayout(applications);
    appsLayout->setContentsMargins(0, 0, 0, 0);
    appsLayout->setSpacing(0);
    search_ = new QLineEdit(applications);
    search_->setObjectName("SearchApplications");
    search_->setPlaceholderText(tr("Search applications..."));
    search_->setAccessibleName(tr("Search applications..."));
    search_->setClearButtonEnabled(true);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(20, 0, 20, 10);
    searchRow->addWidget(search_);
    appsLayout->addLayout(searchRow);
    // Index 0 is the loading view and index 1 the list; scanOnce switches by these numbers, so the
    // order of the two addWidget calls matters.
    listArea_ = new QStackedWidget(applications);
    auto* loading = new QWidget;
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->setSpacing(10);
    loadingLayout->addStretch(1);
    auto* progress = new QProgressBar(loading);
    // An empty range makes the bar show activity without a percentage, as the length of the scan
    // is not known.
    progress->setRange(0, 0);
    progress->setMaximumWidth(160);
    progress->setAccessibleName(tr("Loading applications..."));
    loadingLayout->addWidget(progress, 0, Qt::AlignHCenter);
    auto* loadingText = new KitLabel(tr("Loading applications..."), SettingsDesignTokens::captionFont(),
                                     SettingsDesignRules::Palette::secondaryText, appearance, loading);
    loadingText->setAlignment(Qt::AlignCenter);
    loadingLayout->addWidget(loadingText);
    loadingLayout->addStretch(1);
    listArea_->addWidget(loading);
    list_ = new QListWidget;
    list_->setObjectName("Applications");
    list_->setAccessibleName(tr("Applications"));
    list_->setAlternatingRowColors(true);
    list_->setIconSize(QSize(26, 26));
    // Rows share one layout of two text lines and an icon, so the view can measure one and reuse
    // its size for a long list.
    list_->setUniformItemSizes(true);
    listArea_->addWidget(list_);
    appsLayout->addWidget(listArea_, 1);
    auto* bar = new QWidget(applications);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(20, 12, 20, 12);
    barLayout->addWidget(new KitLabel(tr("Choose an application to add a rule for it."), SettingsDesignTokens::captionFont(),
                                      SettingsDesignRules::Palette::secondaryText, appearance, bar));
    barLayout->addStretch(1);
    auto* cancel = new QuorinButton(tr("Cancel"), QuorinButton::ControlSize::regular, appearance, bar);
    cancel->setAccessibleName(tr("Cancel"));
    cancel->setProminent(false);
    connect(cancel, &QAbstractButton::clicked, this, [this] { router_.pop(); });
    barLayout->addWidget(cancel);
    appsLayout->addWidget(bar);
    pages_->addWidget(applications);

    // Typing during the scan is harmless: choices_ is still empty and the loading view stays in
    // front. When the scan ends, the list is filtered by the text typed so far.
    connect(search_, &QLineEdit::textChanged, this, [this] { showApplications(); });
    // Reads the identifier that showApplications stored on the item. A click is enough to add the
    // rule; activation covers the keyboard.
    const auto pick = [this](QListWidgetItem* item) {
        if (item) add(item->data(bundleIDRole).toString().toStdString());
    };
    connect(list_, &QListWidget::itemActivated, this, pick);
    connect(list_, &QListWidget::itemClicked, this, pick);

    // Custom.
    auto* customPage = new QuorinSettingsPage;
    auto* box = new QWidget;
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(14, 14, 14, 14);
    boxLayout->setSpacing(8);
    boxLayout->addWidget(new KitLabel(tr("Bundle Identifier"), SettingsDesignTokens::font(12), SettingsDesignRules::Palette::primaryText,
                                      appearance, box));
    custom_ = new QLineEdit(box);
    custom_->setObjectName("BundleIdentifier");
    custom_->setAccessibleName(tr("Bundle Identifier"));
    custom_->setPlaceholderText(tr("e.g. org.gnome.TextEditor"));
    boxLayout->addWidget(custom_);
    boxLayout->addWidget(PageParts::text(tr("Example: org.gnome.TextEditor. Use * to match several apps."),
                                         SettingsDesignTokens::captionFont(), SettingsDesignRules::Palette::secondaryText,
                                         appearance, box));
    customPage->addPart(PageParts::insetCard(box, appearance));
    auto footer = PageParts::formFooter(tr("Add Rule"), appearance, [this] { router_.pop(); }, [this] { submitCustom(); },
                                        customPage);
    // Kept so that the button can follow the text field.
    addRule_ = footer.confirm;
    customPage->addPart(footer.row);
    pages_->addWidget(customPage);
    // Uses the same check as submitCustom, so the button is enabled exactly when the text yields
    // an identifier.
    const auto refresh = [this] { addRule_->setEnabled(AppRuleEdits::customIdentifier(custom_->text().toStdString()).has_value()); };
    connect(custom_, &QLineEdit::textChanged, this, refresh);
    // Run once by hand, since the empty field has sent no change signal yet.
    refresh();

    // Escape leaves the applications tab too.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), applications, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { router_.pop(); });

    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        pages_->setCurrentIndex(index);
        // The constructor has already started the scan by the time a tab changes, so coming back
        // here keeps the list as it is.
        if (index == 0) scanOnce();
        // The tab's field takes the keyboard, so a user switching tabs can type at once.
        if (tabs_->hasFocus()) (index == 0 ? search_ : custom_)->setFocus(Qt::TabFocusReason);
    });
    scanOnce();
}

void AddApplicationPage::scanOnce() {
    if (scanned_) return;
    // Set before the timer fires, so a second call while the scan is still waiting cannot queue
    // another.
    scanned_ = true;
    listArea_->setCurrentIndex(0);
    // A later turn, so the loading state shows before the folders are read.
    QTimer::singleShot(0, this, [this] {
        const auto installed = scanner_.scanInstalledApps();
        // The source of running applications is optional; without it the choices come from the
        // installed ones alone.
        const auto running = services_.runningApplications ? services_.runningApplications() : std::vector<core::RunningApplication>{};
        // Merged once and stored, so searching works on this list and not on the folders.
        choices_ = applicationChoices(installed, running, services_.ownBundleIdentifier);
        listArea_->setCurrentIndex(1);
        showApplications();
    });
}

// Throws the rows away and builds them again from the stored choices that match the search text,
// after the scan and on each change of the text.
void AddApplicationPage::showApplications() {
    list_->clear();
    for (const auto& app : filteredApplicationChoices(choices_, search_->text().toStdString())) {
        // Passing the list as parent both inserts the item and hands over its ownership, so clear
        // can delete it.
        auto* item = new QListWidgetItem(QString::fromStdString(app.name + "\n" + app.bundleIdentifier), list_);
        auto icon = PageParts::applicationIcon(app.path);
        // An application without a usable icon gets the tinted symbol prepared once in the
        // constructor.
        item->setIcon(icon.isNull() ? QIcon(appSymbol_) : icon);
        item->setData(bundleIDRole, QString::fromStdString(app.bundleIdentifier));
        item->setToolTip(tr("Add a rule for %1").arg(QString::fromStdString(app.name)));
        // Gives screen readers the name alone instead of the two-line text with the identifier.
        item->setData(Qt::AccessibleTextRole, QString::fromStdString(app.name));
    }
}

// ruleToAdd looks at the user's present rules and may return nothing; then no rule is stored. The
// page closes in either case.
void AddApplicationPage::add(const std::string& bundleID) {
    if (auto rule = AppRuleEdits::ruleToAdd(bundleID, services_.rules.userRules())) {
        services_.rules.addOrUpdateRule(std::move(*rule), services_.rulesFile);
    }
    // Comes last because leaving the page may end its life, so no member should be used after it.
    router_.pop();
}

// Checks the text again instead of relying on the button's state, and passes on the identifier
// that the check returns, not the raw text.
void AddApplicationPage::submitCustom() {
    if (const auto id = AppRuleEdits::customIdentifier(custom_->text().toStdString())) add(*id);
}

}  // namespace app
