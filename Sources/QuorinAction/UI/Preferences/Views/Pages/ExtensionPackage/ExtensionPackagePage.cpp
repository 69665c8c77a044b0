/*
 * Builds the settings page of one installed package: header, package switch, gate note, action
 * rows and a link to the group's name and icon. Catalogue and manifest changes go through rebuild,
 * which replaces the whole body, while switch changes go through refreshSwitches, which updates
 * the widgets in place. Turning a package on runs enable, then ask, then the package service;
 * turning it off goes straight to the service. Both replies post the change on the hub and rebuild
 * a turn later, and they check a QPointer first because the page may be gone by then.
 */
#include "QuorinAction/UI/Preferences/Views/Pages/ExtensionPackage/ExtensionPackagePage.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "Core/System/Localization.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/Hotkeys/GlobalShortcuts.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PackagesAndRulesPorts.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PreferencesPorts.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"
#include "QuorinAction/UI/Preferences/Kit/KitLabel.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinRowWithControl.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinSection.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinSettingsPage.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinToggle.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsHeroHeader.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsRowLabel.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsTint.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Actions/ActionSettingsRow.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/PageParts.hpp"
#include "QuorinAction/UI/Preferences/Views/SettingsScaffolding.hpp"

namespace app {

// The order matters, because rebuild puts the package identifier under the last entry. A gated
// package with two commands and no container action gives gate, actions, so the identifier lands
// below the action rows.
std::vector<ExtensionPackagePage::Section> ExtensionPackagePage::sections(const InstalledExtensionInfo& info) {
    std::vector<Section> result;
    if (info.gatedReason) result.push_back(Section::gate);
    if (!info.commands.empty()) result.push_back(Section::actions);
    if (info.containerActionID) result.push_back(Section::naming);
    return result;
}

std::string ExtensionPackagePage::commandsNote(std::size_t count) {
    return count == 1 ? core::L("Turn the action off to hide it from the popup bar. Open it to change its name, icon, shortcut and options.")
                      : core::L("Turn an action off to hide it from the popup bar. Open one to change its name, icon, shortcut and options.");
}

// Lists what the user is about to trust, from the best source at hand: the titles of the
// catalogue's commands, else the titled actions of the manifest if the details belong to this
// package, else the package name alone. The list is therefore never empty.
std::string ExtensionPackagePage::trustQuestion(const InstalledExtensionInfo& info,
                                                const std::optional<ExtensionPackageDetails>& details) {
    std::string names;
    for (const auto& command : info.commands) names += "\n\u2022 " + command->title();
    if (names.empty() && details && details->packageID == info.packageID && details->manifest) {
        for (const auto& action : details->manifest->actions) {
            if (action.title && !action.title->empty()) names += "\n\u2022 " + *action.title;
        }
    }
    if (names.empty()) names = "\n\u2022 " + info.name;
    auto text = core::L("Turn on \"%@\"? Its commands run scripts and programs on this computer with your rights:");
    // The name goes into the translated sentence before the list is appended, so a "%@" inside a
    // command title is left as it is. A translation without the placeholder is used unchanged.
    if (const auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, info.name);
    return text + names + "\n\n" + core::L("Only turn it on if you trust where it came from.");
}

// Joins version and author with a middle dot. Either one stands alone when the other is missing or
// empty, and with neither there is no byline at all, rather than an empty one.
std::optional<std::string> ExtensionPackagePage::byline(const ExtensionPackageDetails& details) {
    if (!details.manifest) return std::nullopt;
    const auto& manifest = *details.manifest;
    std::vector<std::string> parts;
    if (manifest.version && !manifest.version->empty()) parts.push_back(localizedWith("Version %@", *manifest.version));
    if (manifest.author && !manifest.author->empty()) parts.push_back(*manifest.author);
    if (parts.empty()) return std::nullopt;
    return parts.size() == 1 ? parts[0] : parts[0] + " \u00B7 " + parts[1];
}

// A localized description wins over the plain one; the plain one may itself be absent.
std::optional<std::string> ExtensionPackagePage::description(const ExtensionPackageDetails& details) {
    if (!details.manifest) return std::nullopt;
    if (details.manifest->localizedDescription) return details.manifest->localizedDescription->description();
    return details.manifest->description;
}

ExtensionPackagePage::ExtensionPackagePage(std::string packageID,
                                           const core::Published<std::optional<ExtensionPackageDetails>>& details,
                                           Switches switches, PreferencesServices& services,
                                           PackagesAndRulesServices& packages, SettingsRouter& router,
                                           DesktopAppearance& appearance, QWidget* parent)
    : QWidget(parent),
      packageID_(std::move(packageID)),
      services_(services),
      packages_(packages),
      router_(router),
      appearance_(appearance),
      details_(details),
      switches_(std::move(switches)),
      confirm_([this](const QString& title, const QString& text) {
          // Cancel is the default button, so pressing Enter straight away does not turn the
          // extension on. Any answer other than OK counts as a refusal.
          return QMessageBox::question(this, title, text, QMessageBox::Cancel | QMessageBox::Ok, QMessageBox::Cancel) ==
                 QMessageBox::Ok;
      }) {
    setObjectName(QString::fromStdString("SettingsPage:extension:" + packageID_));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    // The catalogue and switch observers are optional, and without them the page just does not
    // follow those changes. The details are held by reference and read again at each rebuild, so
    // their publisher must outlive the page.
    if (services_.observeCatalogue) actions_ = services_.observeCatalogue([this] { rebuild(); });
    detailsChanges_ = details_.subscribe([this](const std::optional<ExtensionPackageDetails>&) { rebuild(); });
    if (switches_.observe) switchChanges_ = switches_.observe([this] { refreshSwitches(); });
    rebuild();
}

ExtensionPackagePage::~ExtensionPackagePage() = default;

// Starts from nothing each time, so the page cannot mix old and new catalogue data. aliasMessage_
// is deliberately not reset here: the new error view is filled from it, and a message survives the
// rebuild.
void ExtensionPackagePage::rebuild() {
    if (body_) {
        layout_->removeWidget(body_);
        body_->hide();
        // Deletion is deferred because a rebuild can be set off while a widget of the old body is
        // still on the call stack. Until it happens the old body is hidden, and the pointers into
        // it are cleared so that refreshSwitches and showAliasMessage cannot reach dying widgets.
        body_->deleteLater();
        body_ = nullptr;
        switch_ = nullptr;
        aliasErrorView_ = nullptr;
        rows_.clear();
    }
    const auto info = InstalledExtensionInfo::info(packageID_, services_.actions());
    // None while a reload has taken the package's actions out and not yet put them back: the
    // page waits for the next catalogue; the Settings root leaves a package that is gone.
    if (!info) return;
    setAccessibleName(QString::fromStdString(info->name));
    auto* page = new QuorinSettingsPage(this);
    body_ = page;
    layout_->addWidget(page);
    const auto& shown = details_.get();
    // The published details may still describe another package; those are dropped and the header
    // then shows only icon and name.
    const auto details = shown && shown->packageID == packageID_ ? shown : std::nullopt;
    page->addPart(new SettingsHeroHeader(
        {SettingsHeroHeader::Icon{info->icon, SettingsTint::neutral}, info->name, details ? description(*details) : std::nullopt,
         details ? byline(*details) : std::nullopt, 50},
        appearance_, services_.customIconsDirectory));

    const auto parts = sections(*info);
    // Gives the label for the last section only and null for the others, so the identifier appears
    // at most once. With gate and actions present, the gate call gets null and the actions call
    // gets the label.
    const auto identifierUnder = [&](Section section) -> QWidget* {
        if (parts.empty() || parts.back() != section) return nullptr;
        auto* label = new KitLabel(QString::fromStdString(packageID_), SettingsDesignTokens::captionFont(),
                                   SettingsDesignRules::Palette::tertiaryText, appearance_);
        label->setObjectName("PackageIdentifier");
        label->setAlignment(Qt::AlignCenter);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    auto* ai = services_.ai ? services_.ai : &AIServiceManager::shared();
    // The same services go to the package switch and to the action rows, with the page itself as
    // one of them.
    const ActionEnablement::Services enablement{*ai, *this};

    // The package's one switch: on trusts it (after the question) and lifts the switch-off,
    // off holds all its commands back. A package that needs a newer application cannot be
    // switched; the switch says why.
    packageEnabled_ = ActionEnablement::packageBinding(packageID_, info->gatedReason, switches_.disabledPackages, enablement);
    auto* enable = new QuorinToggleRow(tr("Enabled").toStdString(), std::nullopt, packageEnabled_.get(), appearance_);
    switch_ = &enable->toggle();
    switch_->setAccessibleName(tr("Enable %1").arg(QString::fromStdString(info->name)));
    connect(enable, &QuorinToggleRow::toggled, this, [this](bool on) {
        // The lock is checked again here so that a locked package is never set. The refresh
        // afterwards reads the stored state back, so while the trust question is still open the
        // switch shows what is in force and not what was clicked.
        if (packageEnabled_.set && !packageEnabled_.lockReason) packageEnabled_.set(on);
        refreshSwitches();
    });
    auto* switchSection = new QuorinSection(std::nullopt, std::nullopt, appearance_);
    switchSection->addRow(enable);
    page->addPart(switchSection);

    if (info->gatedReason) {
        if (const auto note = extensionGateDescription(*info->gatedReason)) {
            auto* section = new QuorinSection(nullptr, identifierUnder(Section::gate), appearance_);
            auto* row = new QWidget;
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(14, 10, 14, 10);
            auto* symbol = new QLabel(row);
            symbol->setPixmap(PageParts::tintedSymbol("exclamationmark.triangle.fill", 18,
                                                      SettingsDesignRules::Palette::warningOrange, appearance_));
            rowLayout->addWidget(symbol, 0, Qt::AlignTop);
            auto* text = PageParts::text(QString::fromStdString(*note), SettingsDesignTokens::calloutFont(),
                                         SettingsDesignRules::Palette::primaryText, appearance_, row);
            text->setObjectName("GateNote");
            rowLayout->addWidget(text, 1);
            section->addRow(row);
            page->addPart(section);
        }
    }

    // The rows need the customizations and bindings of the catalogue, so without one the whole
    // section is left out.
    if (!info->commands.empty() && services_.catalogue) {
        auto* footer = new QWidget;
        auto* footerLayout = new QVBoxLayout(footer);
        footerLayout->setContentsMargins(0, 0, 0, 0);
        footerLayout->setSpacing(10);
        // Created even when there is no message, only hidden, so that showAliasMessage can show
        // one later without a rebuild.
        aliasErrorView_ = new SettingsInlineError(QString::fromStdString(aliasMessage_.value_or("")), footer);
        aliasErrorView_->setObjectName("AliasError");
        aliasErrorView_->setVisible(aliasMessage_.has_value());
        footerLayout->addWidget(aliasErrorView_);
        auto* note = PageParts::text(QString::fromStdString(commandsNote(info->commands.size())), SettingsDesignTokens::captionFont(),
                                     SettingsDesignRules::Palette::secondaryText, appearance_, footer);
        note->setObjectName("CommandsNote");
        footerLayout->addWidget(note);
        if (auto* identifier = identifierUnder(Section::actions)) footerLayout->addWidget(identifier);
        auto* header = new KitLabel(tr("Actions"), SettingsDesignTokens::captionFont(), SettingsDesignRules::Palette::sectionHeaderColor,
                                    appearance_);
        auto* section = new QuorinSection(header, footer, appearance_);
        const auto& catalogue = *services_.catalogue;
        for (const auto& command : info->commands) {
            auto* row = new ActionSettingsRow({
                .action = command,
                .disabledActionIDs = switches_.disabledActionIDs,
                .disabledPackages = switches_.disabledPackages,
                .onAliasMessage = [this](const std::optional<std::string>& message) { showAliasMessage(message); },
                .customizations = catalogue.customizations,
                .bindings = catalogue.bindings,
                .enablement = enablement,
                .router = router_,
                .hotkeys = services_.hotkeys,
                .appearance = appearance_,
                .customIconsDirectory = catalogue.customIconsDirectory,
            });
            row->setContentsMargins(14, 4, 10, 4);
            // These pointers serve refreshSwitches only; rebuild empties the list before the old
            // rows are deleted.
            rows_.push_back(row);
            section->addRow(row);
        }
        page->addPart(section);
    }

    if (info->containerActionID) {
        auto* section = new QuorinSection(nullptr, identifierUnder(Section::naming), appearance_);
        section->addRow(PageParts::disclosureRow(
            SettingsRowContent("Name and Icon in Popup Bar", "Rename the group or change the icon its actions sit behind.",
                               std::nullopt, "square.grid.2x2"),
            appearance_, [this, id = *info->containerActionID] { router_.push(SettingsPage::action(id)); }));
        page->addPart(section);
    }
}

// Does nothing to the package switch while no body is built, as rebuild has set switch_ to null.
// The tooltip is written in both cases so that an old lock reason disappears once the lock is
// lifted.
void ExtensionPackagePage::refreshSwitches() {
    if (switch_ && packageEnabled_.get) {
        switch_->showValue(packageEnabled_.get());
        switch_->setEnabled(!packageEnabled_.lockReason);
        switch_->setToolTip(packageEnabled_.lockReason ? QString::fromStdString(*packageEnabled_.lockReason) : QString());
    }
    for (auto* row : rows_) row->refresh();
}

void ExtensionPackagePage::showAliasMessage(const std::optional<std::string>& message) {
    // Stored before the view is checked, so a message that arrives while no error view exists is
    // shown by the next rebuild. No message clears the old one.
    aliasMessage_ = message;
    if (!aliasErrorView_) return;
    aliasErrorView_->setMessage(QString::fromStdString(message.value_or("")));
    aliasErrorView_->setVisible(message.has_value());
}

void ExtensionPackagePage::enable(const std::string& packageID, std::function<void()> approved) {
    // Asked from a later turn: the question waits in a loop of its own, and a catalogue change
    // meanwhile rebuilds the rows, so the switch that was clicked must not be below it.
    QTimer::singleShot(0, this, [this, packageID, approved = std::move(approved)] { ask(packageID, approved); });
}

// Reads the digest, asks, and only then enables. When the files cannot be read or the user
// refuses, neither approved nor enablePackage is called, and the later rebuild puts the switch
// back to the stored state.
void ExtensionPackagePage::ask(const std::string& packageID, const std::function<void()>& approved) {
    const auto refresh = [page = QPointer(this)] {
        if (page) page->rebuild();
    };
    // The digest is of the files as they are when the user is asked: files changed after the
    // question are refused by the manager instead of being trusted unseen.
    const auto digest = packages_.packageDigest(packageID);
    const auto info = InstalledExtensionInfo::info(packageID, services_.actions());
    if (!digest || !info) {
        router_.notifyError(tr("Extension Not Enabled").toStdString(), core::L("The extension's files could not be read."));
        QTimer::singleShot(0, this, refresh);
        return;
    }
    if (!confirm_(tr("Turn On Extension"), QString::fromStdString(trustQuestion(*info, details_.get())))) {
        QTimer::singleShot(0, this, refresh);
        return;
    }
    // Runs only after the user has agreed and before the package service is called, so its effect
    // stands even if enabling then fails.
    if (approved) approved();
    packages_.enablePackage(packageID, *digest,
                            [this, refresh, page = QPointer(this), &hub = services_.hub](std::optional<std::string> error) {
                                if (error && page) router_.notifyError(tr("Extension Not Enabled").toStdString(), *error);
                                // Posted after a failure too, and also when the page is gone,
                                // which is why the hub is captured on its own and not reached
                                // through the page.
                                hub.extensionsDidChange.post();
                                // This timer has no context object; the QPointer inside refresh is
                                // what keeps it from touching a destroyed page.
                                QTimer::singleShot(0, refresh);
                            });
}

// Needs no question and no digest, since it only takes rights away.
void ExtensionPackagePage::disable(const std::string& packageID) {
    packages_.disablePackage(packageID, [page = QPointer(this), &hub = services_.hub] {
        hub.extensionsDidChange.post();
        // Checked after the post, because a listener may have closed the page in response to it.
        if (!page) return;
        QTimer::singleShot(0, page, [page] {
            if (page) page->rebuild();
        });
    });
}

}  // namespace app
