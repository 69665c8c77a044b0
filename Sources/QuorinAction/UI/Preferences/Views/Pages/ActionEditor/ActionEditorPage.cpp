/*
 * Lays out the editor of one action as a column of cards and keeps the cards in step with the
 * action's controller. The constructor builds only the blocks this action supports, then
 * subscribes to the controller's changes. An edit travels from a control's signal to a controller
 * setter; refresh() and refreshLogic() carry the controller's state back into the widgets. The
 * plain name field and the alias field are rewritten with their signals blocked, so a refresh does
 * not count as typing. Pending edits are flushed when the page is hidden and when the application
 * quits.
 */
#include "QuorinAction/UI/Preferences/Views/Pages/ActionEditor/ActionEditorPage.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <set>

#include "Core/System/Localization.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Icons/ActionIconView.hpp"
#include "QuorinAction/UI/Preferences/Kit/KitLabel.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinButton.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinSettingsPage.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinToggle.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsCard.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsControlButton.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDivider.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsIconTile.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsRow.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsRowLabel.hpp"
#include "QuorinAction/UI/Preferences/Model/InstalledExtensionInfo.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsTint.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/ActionAppearanceFields.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/PageParts.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/ActionOptionForm.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/EditorViewSupport.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/InsetGroupCard.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/ScriptCodeEditor.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/ShortcutRecorderControl.hpp"

namespace app {

namespace {

using editorview::qs;
using Palette = SettingsDesignRules::Palette;

/// The first three characters of a text icon, without surrounding spaces and tabs.
QString tileText(const std::string& text) {
    // Trimming comes before the cut, so outer blanks do not use up the three places: "  abcd"
    // gives "abc". A space inside the text still counts, so "a bcd" gives "a b".
    auto shown = qs(text);
    while (!shown.isEmpty() && (shown.front() == ' ' || shown.front() == '\t')) shown.remove(0, 1);
    while (!shown.isEmpty() && (shown.back() == ' ' || shown.back() == '\t')) shown.chop(1);
    return shown.left(3);
}

// The order has to match both the segment labels in logicCard() and the numeric values of
// EditKind. A chosen segment index is looked up here, while the way back is a plain cast of the
// enum to an index; the cast also picks the slot in editors_ and the block in kindBlocks_.
constexpr std::array kEditKinds = {EditKind::openURL, EditKind::textSnippet, EditKind::shellScript, EditKind::javaScript};
// The stored preference strings, in the order of the segments "Show in card", "Paste" and "Copy".
// Reordering one list without the other would store the wrong choice.
constexpr std::array kDeliveries = {"preview", "paste", "copy"};

}  // namespace

// The tile is only a picture: it lets mouse events through to the widget beneath. Colours are
// looked up while painting, so a change of appearance needs no more than a repaint.
EditorHeaderTile::EditorHeaderTile(std::filesystem::path customIconsDirectory, DesktopAppearance& appearance, QWidget* parent)
    : QWidget(parent), customIconsDirectory_(std::move(customIconsDirectory)), appearance_(appearance) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&appearance_, &DesktopAppearance::changed, this, qOverload<>(&QWidget::update));
}

void EditorHeaderTile::setIcon(core::ActionIcon icon) {
    icon_ = std::move(icon);
    update();
}

void EditorHeaderTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, 42, 42);
    const QColor tint = SettingsDesignTokens(appearance_).color(SettingsTint::neutral);
    // Text icons are drawn here, as white letters on the neutral tile; every other kind of icon
    // goes to IconTilePainter.
    if (const auto* text = std::get_if<core::ActionIcon::Text>(&icon_.value)) {
        IconTilePainter::paintBackground(painter, square, tint);
        QFont font = SettingsDesignTokens::font(0.44 * 42, FontWeight::bold);
        const auto shown = tileText(text->text);
        // Scaled down to at most 0.6 when it does not fit.
        const double width = QFontMetricsF(font).horizontalAdvance(shown);
        // The limit of 36 leaves 3 units free on each side of the 42 square. With a 20 pixel font,
        // a width of 45 gives a factor of 0.8 and 16 pixels; a width of 72 would give 0.5, is held
        // at 0.6 and gives 12 pixels. The font has to be sized in pixels, as pixelSize() is -1 for
        // one sized in points.
        if (width > 36) font.setPixelSize(std::max(1, static_cast<int>(font.pixelSize() * std::max(0.6, 36 / width))));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(square, Qt::AlignCenter, shown);
        return;
    }
    IconTilePainter::paintIconTile(painter, square, icon_, tint, customIconsDirectory_);
}

// The controller is moved out of parts before the rest goes into parts_, so later code has to use
// controller_ and not parts_.controller. Members are initialised in the order of their
// declaration, so controller_ must be declared before parts_.
ActionEditorPage::ActionEditorPage(Parts parts, DesktopAppearance& appearance, QWidget* parent)
    : QWidget(parent), controller_(std::move(parts.controller)), parts_(std::move(parts)) {
    setObjectName("SettingsPage:actionEditor");
    setAccessibleName(qs(controller_->action().title()));
    // Called before any card exists, because the cards copy their first values from the
    // controller's state. The destructor makes the matching disappear() call.
    controller_->appear();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new QuorinSettingsPage(this);
    outer->addWidget(page);
    // The order of the calls is the order on the page. The accessible name serves a second
    // purpose: visibleBlocks() returns it to identify the block.
    const auto add = [&](QWidget* block, const QString& name) {
        block->setAccessibleName(name);
        blocks_.push_back(block);
        page->addPart(block);
    };

    add(headerCard(appearance), tr("Header"));
    // Decided once, while the page is built; refresh() neither adds nor removes the banner.
    if (const auto banner = controller_->bannerText()) add(notice(qs(*banner), "exclamationmark.triangle.fill", true, appearance), tr("Configuration"));
    // Always part of the page but empty at first. refresh() fills it and shows it only while the
    // controller holds a save error.
    saveError_ = editorview::caption({}, 12, Palette::glassButtonRed, appearance, this);
    saveError_->setWordWrap(true);
    saveError_->setObjectName("SaveError");
    add(saveError_, tr("Save Error"));
    add(appearanceCard(appearance), tr("Appearance"));
    // The card is left out when the action can neither be bound nor produce text. Otherwise its
    // title names the halves it holds, by the same two conditions triggersCard() uses for its
    // rows.
    if (controller_->isBindable() || controller_->canProduceTextOutput()) {
        const bool both = controller_->isBindable() && controller_->canProduceTextOutput();
        const char* title = both ? "Triggers & Output" : controller_->isBindable() ? "Triggers" : "Output";
        add(triggersCard(title, appearance), tr(title));
    }
    // Both the reader and the writer are needed, since optionsCard() dereferences them without a
    // further check.
    if (!controller_->action().actionOptions().empty() && parts_.optionReader && parts_.optionWriter)
        add(optionsCard(appearance), tr("Options"));
    const auto& state = controller_->state();
    // The logic card and the notice exclude each other. An action with logic that cannot be edited
    // but with its manifest present gets neither.
    if (state.logicEditable) {
        add(logicCard(appearance), tr("Execution Logic"));
    } else if (state.manifestMissing) {
        add(notice(tr("This action is a standalone script file with no editable manifest. Re-create it as an extension "
                      "package to customize its behavior."),
                   "exclamationmark.triangle", false, appearance),
            tr("Missing Manifest"));
    }
    if (!controller_->isCustomAction()) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(4, 0, 4, 0);
        auto* reset = new QuorinButton(tr("Reset to Default"), QuorinButton::ControlSize::small, appearance, row);
        reset->setObjectName("ResetToDefault");
        // Without a manifest the button stays visible but cannot be pressed.
        reset->setEnabled(!state.manifestMissing);
        connect(reset, &QAbstractButton::clicked, this, [this] { controller_->resetAppearance(); });
        layout->addWidget(reset);
        layout->addStretch(1);
        add(row, tr("Reset to Default"));
    }

    // Subscribed only after all cards are built, because refresh() uses the header widgets without
    // checking them for null. The call at the end fills the labels that were created empty.
    changes_ = controller_->changed().subscribe([this](const auto&) { refresh(); });
    // Quitting saves what the user typed last, before the stores go.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { controller_->flush(); });
    refresh();
}

ActionEditorPage::~ActionEditorPage() {
    // The subscription ends before disappear(), so a change reported by that call no longer
    // reaches refresh() on a page that is being destroyed.
    changes_ = {};
    controller_->disappear();
}

void ActionEditorPage::hideEvent(QHideEvent* event) {
    // The window closing (or another page covering this one) writes the pending typing now.
    controller_->flush();
    QWidget::hideEvent(event);
}

// Returns the names of the blocks in page order, without the hidden ones, such as the save error
// while there is none.
QStringList ActionEditorPage::visibleBlocks() const {
    QStringList names;
    for (auto* block : blocks_) {
        // isHidden() looks at the block's own flag. isVisible() would also be false for every
        // block while the page itself is not on screen.
        if (!block->isHidden()) names << block->accessibleName();
    }
    return names;
}

// appearanceCard() creates either the full appearance fields or the plain field, never both; this
// hides the difference from callers.
QLineEdit* ActionEditorPage::nameField() const {
    return appearanceFields_ ? &appearanceFields_->nameField() : plainName_;
}

// Gives null when logicCard() was not built, as the list is then empty, and for openURL, whose
// template sits in a line edit and not in a code editor.
ScriptCodeEditor* ActionEditorPage::codeEditor(EditKind kind) const {
    const auto index = static_cast<std::size_t>(kind);
    return index < editors_.size() ? editors_[index] : nullptr;
}

// Creates the header with empty title, version and description labels, which refresh() fills. The
// switch and the author are set here, from values read once while building.
QWidget* ActionEditorPage::headerCard(DesktopAppearance& appearance) {
    auto* card = new SettingsCard(std::nullopt, std::nullopt, appearance);
    auto* hero = new QWidget;
    auto* column = new QVBoxLayout(hero);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    tile_ = new EditorHeaderTile(parts_.customIconsDirectory, appearance, hero);
    top->addWidget(tile_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(8);
    title_ = editorview::caption({}, 16, Palette::primaryText, appearance, hero, FontWeight::semibold);
    title_->setObjectName("HeaderTitle");
    titleLine->addWidget(title_);
    version_ = editorview::caption({}, 11, Palette::secondaryText, appearance, hero, FontWeight::medium);
    version_->setContentsMargins(6, 1, 6, 1);
    version_->setObjectName("VersionBadge");
    titleLine->addWidget(version_);
    titleLine->addStretch(1);
    texts->addLayout(titleLine);
    description_ = editorview::caption({}, 12, Palette::secondaryText, appearance, hero);
    description_->setObjectName("HeaderDescription");
    description_->setWordWrap(true);
    // Room for two lines and 2 pixels more; with a line spacing of 15 that is 32. A longer
    // description is cut off there.
    description_->setMaximumHeight(2 * description_->fontMetrics().lineSpacing() + 2);
    texts->addWidget(description_);
    top->addLayout(texts, 1);
    top->addSpacing(12);
    switch_ = new QuorinToggle(appearance, hero);
    switch_->setObjectName("EnableSwitch");
    switch_->nameAfterRow(tr("Enabled"), {});
    // The getter and the setter may each be empty. Without a setter, or with a lock reason, the
    // switch only displays the value, and the reason becomes its tooltip.
    if (parts_.enabled.get) switch_->showValue(parts_.enabled.get());
    switch_->setEnabled(static_cast<bool>(parts_.enabled.set) && !parts_.enabled.lockReason);
    if (parts_.enabled.lockReason) switch_->setToolTip(qs(*parts_.enabled.lockReason));
    connect(switch_, &QuorinToggle::toggled, this, [this](bool on) {
        if (parts_.enabled.set) parts_.enabled.set(on);
        // Read back after writing, so the switch shows the value that was really taken: if the
        // setter leaves it unchanged, the switch returns to its former position.
        if (parts_.enabled.get) switch_->showValue(parts_.enabled.get());
    });
    top->addWidget(switch_, 0, Qt::AlignVCenter);
    column->addLayout(top);

    const auto packageID = controller_->extensionPackageID();
    // An action that is neither from an extension package nor custom gets no divider, no author
    // and no Delete button.
    if (packageID || controller_->isCustomAction()) {
        column->addSpacing(10);
        column->addWidget(new SettingsDivider(appearance, editorview::fullWidthDivider(), hero));
        column->addSpacing(10);
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        if (packageID) {
            // Only a package has an author line. Without one the stretch below still pushes Delete
            // to the right edge.
            if (const auto author = controller_->manifestAuthor(); author && !author->empty()) {
                auto* by = editorview::caption(qs(localizedWith("by %@", *author)), 12, Palette::tertiaryText, appearance, hero);
                by->setObjectName("Author");
                row->addWidget(by);
            }
        }
        row->addStretch(1);
        auto* remove = new SettingsControlButton("trash", tr("Delete"),
                                                 SettingsControlButton::Look(SettingsControlShape::Form::capsule,
                                                                             Palette::glassButtonRed),
                                                 appearance, hero);
        remove->setObjectName("Delete");
        remove->setFocusPolicy(Qt::StrongFocus);
        // Whether the action belongs to a package is settled when the page is built and copied
        // into the handler. The package case wins, so a packaged action is uninstalled even if it
        // also counts as custom.
        connect(remove, &QAbstractButton::clicked, this, [this, isPackage = packageID.has_value()] {
            if (isPackage) {
                controller_->confirmUninstall();
            } else {
                controller_->confirmDelete();
            }
        });
        row->addWidget(remove);
        column->addLayout(row);
    }
    card->addRow(hero);
    return card;
}

// One layout for two tones. A warning gets larger text in the primary colour with an orange
// symbol; a plain note gets 10.5 point-style small text and a secondary symbol. The symbol is
// aligned to the top, so it stays beside the first line when the text wraps.
QWidget* ActionEditorPage::notice(const QString& text, const std::string& symbol, bool warning, DesktopAppearance& appearance) {
    auto* box = new InsetGroupCard(appearance);
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(warning ? 8 : 10);
    auto* icon = new QLabel(content);
    icon->setPixmap(PageParts::tintedSymbol(symbol, 13, warning ? Palette::warningOrange : Palette::secondaryText,
                                            appearance));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* label = editorview::caption(text, warning ? 12 : 10.5, warning ? Palette::primaryText : Palette::secondaryText,
                                      appearance, content);
    label->setWordWrap(true);
    row->addWidget(label, 1);
    box->addContent(content);
    return box;
}

QWidget* ActionEditorPage::appearanceCard(DesktopAppearance& appearance) {
    auto* card = new SettingsCard(std::string("Appearance"), std::nullopt, appearance);
    auto& c = *controller_;
    const bool blocked = c.state().manifestMissing;
    // The full fields need both the icon catalogue and the custom icons. If either is missing,
    // only the name can be edited, in the plain field below.
    if (parts_.iconCatalogue && parts_.customIcons) {
        // Each editable value is passed as a getter and a setter on the controller, so the fields
        // keep no link to the page and can read the present state again when refresh() asks them
        // to.
        appearanceFields_ = new ActionAppearanceFields(
            ActionAppearanceFields::Fields{
                .title = {[&c] { return c.state().customTitle; }, [&c](const std::string& title) { c.setTitle(title); }},
                .displayTextFallback = c.action().title(),
                .iconSymbol = {[&c] { return c.state().iconSymbol; }, [&c](const std::string& icon) { c.setIconSymbol(icon); }},
                .initialIconSymbol = c.state().initialIconSymbol,
                .baseIcon = c.state().baseIconState,
                .displayMode = {[&c] { return c.state().displayMode; }, [&c](int mode) { c.setDisplayMode(mode); }},
                .textGlyphFallbackSymbol = ActionEditorLoading::iconModeFallbackSymbol(c.action()),
            },
            *parts_.iconCatalogue, *parts_.customIcons, appearance);
        appearanceFields_->nameField().setPlaceholderText(qs(c.action().title()));
        // The title itself is stored through the setter above. This connection only makes the
        // header follow the typing.
        connect(&appearanceFields_->nameField(), &QLineEdit::textChanged, this, [this] { refresh(); });
        appearanceFields_->setEnabled(!blocked);
        card->addRow(appearanceFields_);
    } else {
        plainName_ = new QLineEdit(qs(c.state().customTitle));
        plainName_->setAccessibleName(tr("Name"));
        plainName_->setPlaceholderText(qs(c.action().title()));
        plainName_->setMaximumWidth(220);
        plainName_->setEnabled(!blocked);
        connect(plainName_, &QLineEdit::textChanged, this, [this](const QString& text) {
            // The title has to be stored before refresh() runs. refresh() compares the field with
            // the stored title and rewrites it when they differ, so the reverse order would undo
            // the letter just typed.
            controller_->setTitle(text.toStdString());
            refresh();
        });
        card->addRow(new SettingsRow(SettingsRowContent("Name", std::string("Custom title shown in search and the popup bar."),
                                                        std::nullopt, std::string("textformat")),
                                     plainName_, false, appearance));
    }
    return card;
}

// Builds up to three rows: shortcut and alias for a bindable action, and the output choice for one
// that can produce text. The caller makes sure that at least one of the two applies and passes the
// matching title.
QWidget* ActionEditorPage::triggersCard(const char* title, DesktopAppearance& appearance) {
    auto* card = new SettingsCard(std::string(title), std::nullopt, appearance);
    auto& c = *controller_;
    bool first = true;
    // Puts a divider between rows but not above the first, whichever row that turns out to be.
    const auto addRow = [&](QWidget* row) {
        if (!first) card->addDivider();
        first = false;
        card->addRow(row);
    };
    if (c.isBindable()) {
        // Without a hotkey service the shortcut row is left out, while the alias row is still
        // built. The key contains the action's id, so each action has its own shortcut: the id
        // "search" gives "actionHotkey.search".
        if (parts_.hotkeys) {
            recorder_ = new ShortcutRecorderControl(
                std::make_unique<ShortcutControlController>("actionHotkey." + c.action().id(), parts_.hotkeys, parts_.clock),
                120, appearance);
            addRow(new SettingsRow(SettingsRowContent("Keyboard Shortcut", std::string("Global hotkey to run this action directly.")),
                                   recorder_, false, appearance));
        }
        auto* aliasBox = new QWidget;
        auto* aliasRow = new QHBoxLayout(aliasBox);
        aliasRow->setContentsMargins(0, 0, 0, 0);
        aliasRow->setSpacing(8);
        // Stands to the left of the field inside the same row. refresh() shows it only while the
        // state holds an alias error.
        aliasError_ = editorview::caption({}, 10, Palette::glassButtonRed, appearance, aliasBox);
        aliasError_->setObjectName("AliasError");
        aliasRow->addWidget(aliasError_);
        // The stored alias goes in before the signal is connected, so filling the field does not
        // call setAlias().
        alias_ = new QLineEdit(qs(c.state().aliasText), aliasBox);
        alias_->setObjectName("Alias");
        alias_->setAccessibleName(tr("Alias"));
        alias_->setPlaceholderText(tr("e.g. tr"));
        alias_->setMaximumWidth(100);
        alias_->setEnabled(!c.state().manifestMissing);
        connect(alias_, &QLineEdit::textChanged, this, [this](const QString& text) { controller_->setAlias(text.toStdString()); });
        aliasRow->addWidget(alias_);
        addRow(new SettingsRow(SettingsRowContent("Search Alias", std::string("Keyword to jump to this action in the search palette.")),
                               aliasBox, false, appearance));
    }
    if (c.canProduceTextOutput()) {
        // Paste is the fallback: a stored value that matches none of the three strings leaves
        // index 1 selected, while "copy" gives 2.
        int current = 1;
        for (std::size_t index = 0; index < kDeliveries.size(); ++index) {
            if (c.state().deliveryPrefString == kDeliveries[index]) current = static_cast<int>(index);
        }
        delivery_ = new SegmentedControl({tr("Show in card"), tr("Paste"), tr("Copy")}, current, tr("When finished"), appearance);
        delivery_->setObjectName("WhenFinished");
        delivery_->setFixedWidth(250);
        connect(delivery_, &SegmentedControl::chosen, this,
                [this](int index) { controller_->setDelivery(kDeliveries[static_cast<std::size_t>(index)]); });
        addRow(new SettingsRow(SettingsRowContent("When finished", std::string("Where to send the output of this action.")), delivery_,
                               false, appearance));
    }
    return card;
}

// Requires parts_.optionReader and parts_.optionWriter, which the constructor checks before
// calling.
QWidget* ActionEditorPage::optionsCard(DesktopAppearance& appearance) {
    auto* card = new SettingsCard(std::string("Options"), std::nullopt, appearance);
    // The options still to be filled in are collected once, when the card is built. Without a
    // configuration request the set is empty and the form is told of no missing option.
    std::set<std::string> missing;
    if (const auto request = controller_->configurationRequest())
        missing.insert(request->missingOptionIDs.begin(), request->missingOptionIDs.end());
    auto* form = new ActionOptionForm(controller_->action().id(), controller_->action().actionOptions(), *parts_.optionReader,
                                      *parts_.optionWriter, missing, appearance);
    form->setContentsMargins(14, 8, 14, 8);
    card->addRow(form);
    return card;
}

// Builds the editors for all four kinds at once and leaves it to refreshLogic() to show the one in
// use. Switching the type therefore destroys no widget, and text typed for one kind is still there
// on return.
QWidget* ActionEditorPage::logicCard(DesktopAppearance& appearance) {
    auto* card = new SettingsCard(std::string("Execution Logic"), std::nullopt, appearance);
    auto& c = *controller_;
    type_ = new SegmentedControl({tr("Open URL"), tr("Text Snippet"), tr("Shell Script"), tr("JavaScript")},
                                 static_cast<int>(c.state().editKind), tr("Type"), appearance);
    type_->setObjectName("Type");
    connect(type_, &SegmentedControl::chosen, this, [this](int index) {
        // The kind is stored first, because refreshLogic() takes the block to show from the
        // controller's state and not from the clicked index.
        controller_->setEditKind(kEditKinds[static_cast<std::size_t>(index)]);
        refreshLogic();
    });
    card->addRow(new SettingsRow(SettingsRowContent("Type"), type_, false, appearance));
    card->addDivider(14);

    auto* editors = new QWidget;
    auto* column = new QVBoxLayout(editors);
    column->setContentsMargins(14, 0, 14, 8);
    // Makes a captioned box and records it in kindBlocks_. The position in that list is what
    // refreshLogic() compares with the kind, so the four calls below must stay in the order of
    // kEditKinds, with one box per kind.
    const auto block = [&](int spacing, const QString& captionText) {
        auto* box = new QWidget(editors);
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(spacing);
        layout->addWidget(editorview::caption(captionText, 10.5, Palette::secondaryText, appearance, box));
        column->addWidget(box);
        kindBlocks_.push_back(box);
        return layout;
    };
    // Each editor writes to the text of its own kind, whichever kind is selected. It also enters
    // itself in editors_ by the value of that kind, so the list must already have its full size.
    const auto code = [&](EditKind kind, const std::string& text, int height, const QString& name) {
        auto* editor = new ScriptCodeEditor(text, name, ScriptCodeEditor::Look{.height = height}, appearance);
        editor->setObjectName(name);
        connect(editor, &QPlainTextEdit::textChanged, this,
                [this, kind, editor] { controller_->setLogicText(kind, editor->code()); });
        editors_[static_cast<std::size_t>(kind)] = editor;
        return editor;
    };
    // Returns the row for the caller to place and the switch for refreshLogic() to update later.
    // The first value is shown before the signal is connected, so it is not written back.
    const auto toggle = [&](const QString& text, bool on, QWidget* parent, std::function<void(bool)> set) {
        auto* row = new QWidget(parent);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* sw = new QuorinToggle(appearance, row);
        sw->nameAfterRow(text, {});
        sw->showValue(on);
        connect(sw, &QuorinToggle::toggled, this, [set = std::move(set)](bool value) { set(value); });
        layout->addWidget(sw);
        layout->addWidget(editorview::caption(text, 12, Palette::primaryText, appearance, row));
        layout->addStretch(1);
        return std::pair{row, sw};
    };
    // Must come before the first use of the code helper, which writes into these slots by index.
    // The slot for openURL stays null.
    editors_.assign(kEditKinds.size(), nullptr);

    auto* urlLayout = block(6, tr("URL Template"));
    url_ = new QLineEdit(qs(c.state().customURLTemplate));
    url_->setObjectName("URL Template");
    url_->setAccessibleName(tr("URL Template"));
    url_->setPlaceholderText("https://www.example.com/search?q={text}");
    connect(url_, &QLineEdit::textChanged, this,
            [this](const QString& text) { controller_->setLogicText(EditKind::openURL, text.toStdString()); });
    urlLayout->addWidget(url_);

    block(6, tr("Snippet Template"))->addWidget(code(EditKind::textSnippet, c.state().customSnippetTemplate, 90, tr("Snippet Template")));

    // Shared by the shell and JavaScript switches, which stand for one and the same setting.
    // refreshLogic() then moves the other switch along, so both agree when the user changes the
    // type.
    const auto replace = [this](bool on) {
        controller_->setReplaceSelection(on);
        refreshLogic();
    };
    auto* shell = block(8, tr("Shell Script (Zsh)"));
    shell->addWidget(code(EditKind::shellScript, c.state().customShellScript, 110, tr("Shell Script (Zsh)")));
    auto [shellReplace, shellSwitch] = toggle(tr("Replace selected text with output"), c.state().replaceSelection, editors, replace);
    shell->addWidget(shellReplace);
    replaceSwitches_.push_back(shellSwitch);

    auto* script = block(8, tr("JavaScript (JSC)"));
    script->addWidget(code(EditKind::javaScript, c.state().customJavaScript, 120, tr("JavaScript (JSC)")));
    auto [jsReplace, jsSwitch] = toggle(tr("Replace selected text with output"), c.state().replaceSelection, editors, replace);
    script->addWidget(jsReplace);
    replaceSwitches_.push_back(jsSwitch);
    // Only JavaScript has this setting, and a single switch shows it, so unlike the replace
    // switches its handler needs no refreshLogic().
    auto [asyncRow, asyncSwitch] = toggle(tr("Run asynchronously (enable promises & fetch)"), c.state().customJSIsAsync, editors,
                                          [this](bool on) { controller_->setJavaScriptAsync(on); });
    script->addWidget(asyncRow);
    async_ = asyncSwitch;
    card->addRow(editors);
    // Until this call no block has been hidden; it leaves only the block of the stored kind
    // showing.
    refreshLogic();
    return card;
}

// Brings the type, the visible block and the switches in line with the state. It leaves the
// editors' text alone. Without the logic card type_ is null and there is nothing to do.
void ActionEditorPage::refreshLogic() {
    if (!type_) return;
    const auto& state = controller_->state();
    type_->setCurrent(static_cast<int>(state.editKind));
    // Exactly one block fits: a kind with the value 2 shows the third box and hides the other
    // three.
    for (std::size_t index = 0; index < kindBlocks_.size(); ++index)
        kindBlocks_[index]->setVisible(index == static_cast<std::size_t>(state.editKind));
    for (auto* sw : replaceSwitches_) sw->showValue(state.replaceSelection);
    if (async_) async_->showValue(state.customJSIsAsync);
}

// Runs on every change the controller reports and on each letter typed in the name field, so it
// must be cheap to repeat and must not disturb a field in use. It does not touch the execution
// logic; refreshLogic() does that.
void ActionEditorPage::refresh() {
    auto& c = *controller_;
    const auto& state = c.state();
    title_->setText(qs(c.headerTitle()));
    const auto version = c.manifestVersion();
    // A missing and an empty version both hide the badge; "1.2" is shown as "v1.2".
    version_->setVisible(version && !version->empty());
    if (version) version_->setText("v" + qs(*version));
    description_->setText(qs(state.description));
    description_->setVisible(!state.description.empty());
    tile_->setIcon(c.previewIcon());
    saveError_->setText(c.saveError() ? qs(*c.saveError()) : QString());
    saveError_->setVisible(c.saveError().has_value());
    // Null when the action is not bindable, as triggersCard() then builds no alias row.
    if (aliasError_) {
        aliasError_->setText(state.aliasError ? qs(*state.aliasError) : QString());
        aliasError_->setVisible(state.aliasError.has_value());
    }
    // Values a reset changed; the fields being typed in already hold them.
    if (appearanceFields_) appearanceFields_->refresh();
    // setText() moves the cursor to the end, so the field is rewritten only when it differs from
    // the state. The blocker keeps textChanged from storing the title again and calling refresh()
    // from within itself.
    if (plainName_ && plainName_->text().toStdString() != state.customTitle) {
        const QSignalBlocker quiet(plainName_);
        plainName_->setText(qs(state.customTitle));
    }
    // The same guard as for the name: an unchanged alias keeps its cursor, and a rewritten one
    // does not go back to setAlias().
    if (alias_ && alias_->text().toStdString() != state.aliasText) {
        const QSignalBlocker quiet(alias_);
        alias_->setText(qs(state.aliasText));
    }
    if (delivery_) {
        // Here an unknown value leaves the selected segment as it is; the fallback to Paste
        // applies only when the card is built.
        for (std::size_t index = 0; index < kDeliveries.size(); ++index) {
            if (state.deliveryPrefString == kDeliveries[index]) delivery_->setCurrent(static_cast<int>(index));
        }
    }
}

}  // namespace app
