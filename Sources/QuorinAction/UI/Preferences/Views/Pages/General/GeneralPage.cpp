/*
 * Builds the cards of the General page and keeps their controls in step with the stored settings.
 * The constructor makes the cards in display order, and the handlers it connects write straight
 * into the services the page was given. Changes made elsewhere come back through the callbacks
 * held in subscriptions_ and through the link-reply binding, which move the switches or rebuild
 * rows. The save-location row and the link-reply rows are replaced whole when their data changes.
 * Login item and permissions object are both optional, so the code that uses them tests for null
 * first. Showing and hiding the page starts and stops the closer watch on the permission.
 */
#include "QuorinAction/UI/Preferences/Views/Pages/General/GeneralPage.hpp"

#include <QDir>
#include <QHBoxLayout>
#include <QPainter>
#include <QStandardPaths>

#include "Core/Log.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/Localization.hpp"
#include "QuorinAction/LoginItem/LaunchAtLoginManager.hpp"
#include "QuorinAction/Permissions/PermissionManager.hpp"
#include "QuorinAction/QuorinKit/QuorinKitStrings.hpp"
#include "QuorinAction/Settings/AppSettingKeys.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Design/SettingBinding.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"
#include <QMenu>

#include "QuorinAction/UI/Preferences/Kit/QuorinButton.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinPicker.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinToggle.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorletToggleRow.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsCard.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsControlButton.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDivider.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsRow.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsToggleRow.hpp"
#include "QuorinAction/UI/Preferences/Model/GeneralPageModel.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/ShortcutRecorderControl.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/QtFileDialogs.hpp"

namespace app {

namespace {

using core::SettingKeys;

// Fills the long content constructor for the plain rows here. The third argument stays empty;
// makeSaveLocationRow() builds its content by hand because it needs that slot for the folder text.
SettingsRowContent generalRow(std::string title, std::optional<std::string> subtitle, std::string symbol) {
    return SettingsRowContent(std::move(title), std::move(subtitle), std::nullopt, std::move(symbol), std::nullopt, true);
}

/// The accessibility state's symbol: a green check or an orange warning.
class AccessibilityStatusSymbol final : public QWidget {
public:
    explicit AccessibilityStatusSymbol(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(16, 16); }
    // Hides QWidget::show() for callers holding this type, so show(true) sets the state and does
    // not make the widget visible. Visibility comes from the parent as usual.
    void show(bool granted) {
        granted_ = granted;
        // The symbol is only painted, so the accessible name is what carries the state to a screen
        // reader. It has to change together with granted_.
        setAccessibleName(QString::fromStdString(core::L(granted ? "Granted" : "Access Required")));
        update();
    }
    bool isGranted() const { return granted_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintTintedSymbol(painter, rect(), granted_ ? "checkmark.circle.fill" : "exclamationmark.triangle.fill",
                          granted_ ? QColor(0x34, 0xC7, 0x59) : QColor(0xFF, 0x95, 0x00));
    }

private:
    bool granted_ = false;
};

// Packs controls into one widget for the right end of a row. Null parts are skipped, and the
// layout makes the others children of the box. The box itself has no parent until a row takes it.
QWidget* generalTrailing(std::initializer_list<QWidget*> parts) {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (auto* part : parts) {
        if (part) layout->addWidget(part, 0, Qt::AlignVCenter);
    }
    return box;
}

}  // namespace

/// The settings the page follows while it shows.
class GeneralPage::Bindings {
public:
    // Wraps the stored set of callback schemes in a binding whose changed signal drives
    // rebuildLinkReplies(). The header only declares this class, so the binding's type stays out
    // of it.
    explicit Bindings(core::SettingsStore& settings) : linkReplies(settings, SettingKeys::integrationAllowedCallbackSchemes()) {}
    SettingBinding<std::set<std::string>> linkReplies;
};

GeneralPage::GeneralPage(PreferencesServices& services, SettingsRouter& router, QWidget* parent)
    : SystemPageFrame(parent),
      services_(services),
      router_(router),
      fileSaveLocation_(services.settings.get(SettingKeys::fileSaveLocation())),
      bindings_(std::make_unique<Bindings>(services.settings)) {
    setObjectName(QStringLiteral("generalPage"));
    addPart(makeTriggers());
    // Reads fileSaveLocation_, which the initializer list has already loaded from the store.
    addPart(makeFiles());
    addPart(makeApp());
    addPart(makePermissions());
    // Made once and kept: rebuildLinkReplies() swaps the rows inside it and hides the card when
    // there are none, so its place on the page stays the same.
    linkReplies_ = new SettingsCard(std::string("Link Replies"), std::nullopt, *services_.appearance);
    addPart(linkReplies_);
    // The first fill is made directly; the connection that follows handles later changes of the
    // set.
    rebuildLinkReplies();
    connect(&bindings_->linkReplies, &SettingBindingBase::changed, this, &GeneralPage::rebuildLinkReplies);
}

// Defined here, where Bindings and AccessibilityMonitoringLease are complete types, which the
// unique_ptr members need for deletion. Members are destroyed before the QWidget base deletes the
// child widgets, so the subscriptions go before the widgets their callbacks point to.
GeneralPage::~GeneralPage() = default;

QWidget* GeneralPage::makeTriggers() {
    auto& appearance = *services_.appearance;
    auto& settings = services_.settings;
    auto* card = new SettingsCard(std::string("Triggers"), std::nullopt, appearance);
    appEnabled_ = new SettingsToggleRow(generalRow("Appear Automatically", "Show the popup as soon as text is selected.", "cursorarrow"),
                                        settings.get(SettingKeys::isAppEnabled()), appearance);
    connect(appEnabled_, &SettingsToggleRow::toggled, this, [this](bool on) {
        // The store is written before the notice goes out. Observers of the notice, such as the
        // one below, may look at the store as well as at the posted value, and would otherwise
        // find the old state there.
        services_.settings.set(SettingKeys::isAppEnabled(), on);
        services_.hub.enabledStateChanged.post(on);
    });
    // The tray's menu and links switch it too.
    subscriptions_.push_back(services_.hub.enabledStateChanged.observe([this](const std::optional<bool>& enabled) {
        // The notice may come without a value, so the model works out the state from both the
        // notice and the store.
        appEnabled_->setOn(GeneralPageModel::enabledStateAfterNotice(enabled, services_.settings));
    }));
    card->addRow(appEnabled_);
    card->addDivider();
    mouseHold_ = new SettingsToggleRow(
        generalRow("Hold Mouse to Trigger", "Press and hold without moving the mouse to summon the popup.", "hand.tap"),
        settings.get(SettingKeys::isMouseHoldEnabled()), appearance);
    // Unlike the switch above, this one only writes the setting and posts no notice.
    connect(mouseHold_, &SettingsToggleRow::toggled, this,
            [this](bool on) { services_.settings.set(SettingKeys::isMouseHoldEnabled(), on); });
    card->addRow(mouseHold_);
    card->addDivider();
    // The recorder works on the hotkey stored under the "togglePopup" name. Its controller takes
    // the clock from the services when one is given and the system clock otherwise.
    hotkey_ = new ShortcutRecorderControl(
        std::make_unique<ShortcutControlController>("togglePopup", services_.hotkeys,
                                                    services_.clock ? services_.clock : core::Clock::system()),
        120, appearance);
    hotkey_->setAccessibleName(QString::fromStdString(core::L("Keyboard Shortcut")));
    auto* hotkey = hotkey_;
    card->addRow(new SettingsRow(generalRow("Keyboard Shortcut", "Summon the popup for whatever is selected.", "keyboard"), hotkey,
                                 false, appearance));
    return card;
}

QWidget* GeneralPage::makeFiles() {
    auto& appearance = *services_.appearance;
    // Kept as a member because setSaveLocation() later looks for the old row in this card's
    // layout.
    filesCard_ = new SettingsCard(std::string("Files"), std::nullopt, appearance);
    filesCard_->addRow(makeSaveLocationRow());
    return filesCard_;
}

// Makes a fresh row from fileSaveLocation_ and points saveLocation_ and resetLocation_ at the new
// widgets. It runs once for the card and again for each change of folder, so fileSaveLocation_
// must be up to date before the call.
SettingsRow* GeneralPage::makeSaveLocationRow() {
    auto& appearance = *services_.appearance;
    resetLocation_ = new SettingsControlButton("arrow.counterclockwise", {},
                                               SettingsControlButton::Look(SettingsControlShape::Form::circle), appearance);
    resetLocation_->setObjectName(QStringLiteral("resetSaveLocation"));
    resetLocation_->setToolTip(QString::fromStdString(core::L("Reset to Downloads")));
    resetLocation_->setAccessibleName(resetLocation_->toolTip());
    // An empty path stands for "no folder chosen"; storing it is the whole reset.
    connect(resetLocation_, &QAbstractButton::clicked, this, [this] { setSaveLocation({}); });
    auto* choose = makeCapsuleButton(QString::fromStdString(core::L("Choose…")), appearance);
    connect(choose, &QAbstractButton::clicked, this, &GeneralPage::chooseSaveLocation);
    saveLocation_ = new SettingsRow(
        SettingsRowContent("Save Location", std::nullopt,
                           GeneralPageModel::saveLocationSubtitle(fileSaveLocation_, QDir::homePath().toStdString()),
                           "folder", std::nullopt, true),
        generalTrailing({resetLocation_, choose}), false, appearance);
    // Done after the button has been put in the row's box: making a widget visible while it has no
    // parent would open it as a window of its own. With an empty path there is nothing to reset,
    // so the button hides.
    resetLocation_->setVisible(!fileSaveLocation_.empty());
    return saveLocation_;
}

void GeneralPage::chooseSaveLocation() {
    const auto downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Declared outside the call so that a dialog object placed in it stays alive until the chooser
    // has returned.
    std::unique_ptr<QtFileDialogs> fallback;
    const auto chosen = QtFileDialogs::of(services_, window(), fallback)
                            .chooseFolder({.prompt = core::L("Choose"),
                                           .message = core::L("Select default folder for saved files"),
                                           .start = GeneralPageModel::chooserStart(
                                               fileSaveLocation_, QDir::homePath().toStdString(),
                                               downloads.isEmpty() ? std::nullopt
                                                                   : std::optional(std::filesystem::path(downloads.toStdString())))});
    // Without a chosen folder neither the setting nor the row is touched.
    if (chosen) setSaveLocation(chosen->string());
}

void GeneralPage::setSaveLocation(const std::string& path) {
    // Updated first, because makeSaveLocationRow() takes both the folder text and the reset
    // button's visibility from this member.
    fileSaveLocation_ = path;
    services_.settings.set(SettingKeys::fileSaveLocation(), path);
    // A generalRow's texts are fixed when it is made: the generalRow is made anew in its place.
    auto* rows = qobject_cast<QBoxLayout*>(filesCard_->body().layout());
    // The old row's position is looked up while it is still in the layout, so that the new row
    // takes the same place. The index is -1 when the body has no box layout or the row is not in
    // it; the path is stored even then, and only the display stays as it was.
    const int index = rows ? rows->indexOf(saveLocation_) : -1;
    if (index < 0) return;
    delete saveLocation_;
    rows->insertWidget(index, makeSaveLocationRow());
}

QWidget* GeneralPage::makeApp() {
    auto& appearance = *services_.appearance;
    auto& settings = services_.settings;
    const auto language = QuorinLanguages::current();
    auto* card = new SettingsCard(std::string("App"), std::nullopt, appearance);

    std::vector<QuorinPickerOption> options;
    for (const auto choice : {QuorinAppearance::light, QuorinAppearance::dark, QuorinAppearance::system}) {
        // The raw value is the option's identity and the title is only shown. selectionChanged
        // hands the raw value back, and the model turns it into a choice again.
        options.push_back({std::string(toRaw(choice)), QuorinAppearances::title(choice, language)});
    }
    // The look is kept in services_.defaults, not in services_.settings like the switches on this
    // page.
    appearance_ = new QuorinPicker(std::move(options), std::string(toRaw(QuorinAppearances::stored(*services_.defaults))),
                                   appearance);
    const auto appearanceTitle = QuorinKitStrings::text(QuorinKitText::appearance, language);
    appearance_->setAccessibleName(QString::fromStdString(appearanceTitle));
    connect(appearance_, &QuorinPicker::selectionChanged, this, [this](const std::string& value) {
        const auto choice = GeneralPageModel::appearance(value);
        // Storing keeps the choice for later; apply() changes the appearance object that the
        // page's widgets were built with, so the choice takes effect at once.
        QuorinAppearances::store(choice, *services_.defaults);
        services_.appearance->apply(choice);
    });
    card->addRow(new SettingsRow(SettingsRowContent(appearanceTitle, std::nullopt, std::nullopt, "circle.lefthalf.filled",
                                                    std::nullopt, true),
                                 appearance_, false, appearance));
    card->addDivider();
    card->addRow(new QuorletToggleRow(services_.defaults, true, appearance));
    card->addDivider();
    menuBarIcon_ = new SettingsToggleRow(generalRow("Show Menu Bar Icon", std::nullopt, "menubar.rectangle"),
                                         settings.get(AppSettingKeys::showMenuBarIcon()), appearance);
    connect(menuBarIcon_, &SettingsToggleRow::toggled, this, [this](bool on) {
        // Written before the notice, as with the first switch, so an observer that reads the store
        // finds the new value.
        services_.settings.set(AppSettingKeys::showMenuBarIcon(), on);
        services_.hub.menuBarVisibilityChanged.post(on);
    });
    card->addRow(menuBarIcon_);
    // Without a login item the row is left out and startAtLogin_ stays null, which is why its
    // accessor returns a pointer while the other switches return references.
    if (auto* login = services_.login) {
        card->addDivider();
        startAtLogin_ = new SettingsToggleRow(generalRow("Start at Login", std::nullopt, "arrow.clockwise.circle"),
                                              login->isEnabled().get(), appearance);
        connect(startAtLogin_, &SettingsToggleRow::toggled, this, [login](bool on) { login->setEnabled(on); });
        // The switch follows the login item's published state, so a change made outside this page
        // moves it too.
        subscriptions_.push_back(login->isEnabled().subscribe([this](bool on) { startAtLogin_->setOn(on); }));
        card->addRow(startAtLogin_);
    }
    card->addDivider();
    // Indexed by the numeric value of the language, so the order has to match the enum: 0 picks
    // the Portuguese text, 1 the English and 2 the Spanish. A further language needs an entry at
    // its own index.
    static constexpr const char* introduction[] = {"Rever introdução", "Show Introduction Again", "Ver la introducción otra vez"};
    auto* again = makeCapsuleButton(QString::fromUtf8(introduction[static_cast<int>(language)]), appearance);
    connect(again, &QAbstractButton::clicked, this, [this] { services_.hub.showOnboarding.post(); });
    card->addRow(new SettingsRow(
        generalRow("Introduction", "See the welcome tour and try the action bar again.", "sparkles.rectangle.stack"), again, false,
        appearance));
    // An XDG autostart entry needs no approval, so this generalRow only shows for a login item that
    // says it waits for one.
    if (auto* login = services_.login) {
        // Kept in a member so that it can be hidden along with the row below it; otherwise a
        // divider would be left at the end of the card.
        approvalDivider_ = new SettingsDivider(appearance);
        card->addRow(approvalDivider_);
        auto* open = makeCapsuleButton(QString::fromStdString(core::L("Open Settings")), appearance);
        approvalRow_ = new SettingsRow(generalRow("Approval Required",
                                           "Enable Velloq under System Settings > General > Login Items & Extensions.",
                                           "exclamationmark.triangle.fill"),
                                       open, false, appearance);
        card->addRow(approvalRow_);
        const auto showApproval = [this](bool waiting) {
            approvalDivider_->setVisible(waiting);
            approvalRow_->setVisible(waiting);
        };
        // The present value is applied directly, after both widgets are in the card, and the
        // subscription carries later changes.
        showApproval(login->requiresApproval().get());
        subscriptions_.push_back(login->requiresApproval().subscribe(showApproval));
    }
    return card;
}

QWidget* GeneralPage::makePermissions() {
    auto& appearance = *services_.appearance;
    auto* card = new SettingsCard(std::string("Permissions"), std::nullopt, appearance);
    auto* symbol = new AccessibilityStatusSymbol;
    auto* open = makeCapsuleButton(QString::fromStdString(core::L("Open Settings")), appearance);
    open->setAccessibleName(QString::fromStdString(core::L("Open Accessibility Settings")));
    connect(open, &QAbstractButton::clicked, this, [this, symbol] {
        // Null both when the services hold no permissions function and when that function returns
        // nothing; the click then does nothing.
        const auto permissions = services_.permissions ? services_.permissions() : nullptr;
        if (!permissions) return;
        // Only the user's click switches anything on.
        const auto sentence = permissions->requestAccessibilityPermission(!permissions->isAccessibilityGranted());
        // Read again right after the request, so the symbol does not have to wait for the
        // publisher.
        symbol->show(permissions->isAccessibilityGranted());
        // An empty sentence means there is nothing to tell the user, so no notice appears.
        if (!sentence.empty()) router_.notify(SettingsNotice(core::L("Accessibility Access"), sentence, SettingsNotice::Style::info));
    });
    card->addRow(new SettingsRow(generalRow("Accessibility Access", "Required to read the selected text.", "lock.shield"),
                                 generalTrailing({symbol, open}), false, appearance));
    const auto permissions = services_.permissions ? services_.permissions() : nullptr;
    // Without a permissions object the symbol shows the warning, the same as for access not
    // granted.
    symbol->show(permissions && permissions->isAccessibilityGranted());
    if (permissions) {
        subscriptions_.push_back(
            permissions->isAccessibilityGrantedPublisher().subscribe([symbol](bool granted) { symbol->show(granted); }));
        // Exists only with a permissions object, so showEvent() and hideEvent() test it before
        // use. Making it here does not call begin(); the first show does.
        monitoring_ = std::make_unique<AccessibilityMonitoringLease>(permissions);
    }
    return card;
}

// Empties the card and fills it from the binding's current value. Each run starts from scratch, so
// running twice in a row gives the same rows.
void GeneralPage::rebuildLinkReplies() {
    const auto entries = GeneralPageModel::linkReplies(bindings_->linkReplies.value());
    listedReplies_ = entries;
    // A Remove button may be the sender: the old rows go once it has returned.
    for (auto* child : linkReplies_->body().findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        // Detached now because deletion comes later: a second rebuild before then would find the
        // old rows among the body's direct children again, and the layout would still hold them.
        child->setParent(nullptr);
        child->deleteLater();
    }
    auto& appearance = *services_.appearance;
    bool first = true;
    for (const auto& entry : entries) {
        // Dividers go between rows only: three entries give two dividers, one entry gives none.
        if (!first) linkReplies_->addDivider();
        first = false;
        auto* remove = new QuorinButton(QString::fromStdString(core::L("Remove")), QuorinButton::ControlSize::small, appearance);
        remove->setAccessibleName(QString::fromStdString(QuorinKitStrings::format(core::L("Remove %@"), {entry})));
        // The entry is captured by value, since the list it comes from ends with this call while
        // the button lives on.
        connect(remove, &QAbstractButton::clicked, this, [this, entry] {
            // Works on a copy of the set: with "a" and "b" stored, removing "a" writes back a set
            // holding only "b". An entry that has gone in the meantime makes the erase do nothing.
            auto schemes = bindings_->linkReplies.value();
            schemes.erase(entry);
            bindings_->linkReplies.setValue(schemes);
            // Called directly so that the row goes whether or not setValue() also leads to a
            // changed signal.
            rebuildLinkReplies();
        });
        linkReplies_->addRow(new SettingsRow(SettingsRowContent(GeneralPageModel::linkReplyLabel(entry),
                                                                std::string("Can receive answers from Quorin Action links. Remove to be asked again."),
                                                                std::nullopt, "arrowshape.turn.up.left", std::nullopt, true),
                                             remove, false, appearance));
    }
    linkReplies_->setVisible(!entries.empty());
}

void GeneralPage::showEvent(QShowEvent* event) {
    SystemPageFrame::showEvent(event);
    // The login item can be altered outside the application while the page is hidden, so its state
    // is read again. The subscriptions made in makeApp() bring the result to the rows.
    if (services_.login) services_.login->syncStatus();
    if (monitoring_) monitoring_->begin();
}

void GeneralPage::hideEvent(QHideEvent* event) {
    // Matches the begin() in showEvent(), so the closer watch lasts only while the page is
    // visible.
    if (monitoring_) monitoring_->end();
    SystemPageFrame::hideEvent(event);
}

}  // namespace app
