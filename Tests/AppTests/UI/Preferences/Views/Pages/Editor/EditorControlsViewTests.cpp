// The editing controls offscreen: the recorder through real key events, the picker's search,
// tabs, choices and refused imports, the option form, the appearance block and the picker page;
// pictures of each, light and dark.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "AppTests/UI/Popup/Support/TestArtifacts.hpp"
#include "AppTests/UI/Preferences/Kit/SettingsKitTestSupport.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/System/Error.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/Platform/Linux/Qt/QtImageProbe.hpp"
#include "QuorinAction/UI/Design/KitSearchField.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PreferencesPorts.hpp"
#include "QuorinAction/UI/Preferences/ItemModels/IconGridModel.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinButton.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinToggle.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/ActionAppearanceFields.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/ActionOptionForm.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/IconPickerPage.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/IconPickerView.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/InsetGroupCard.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/ShortcutRecorderControl.hpp"
#include "AppTests/UI/Preferences/Support/EditorTestSupport.hpp"
#include "Support/ManualClock.hpp"
#include "Support/ManualWorkerLauncher.hpp"
#include "Support/TestEnvironment.hpp"

#include <QAbstractItemModelTester>

namespace editorviewtest {

namespace fs = std::filesystem;
using namespace app;

// Drives the editing widgets with key presses, mouse clicks and direct calls, then checks both
// what they show and what they write back. The fixture gives each test an emptied folder for
// icons, a loaded symbol catalogue and a string binding onto a plain member, so a choice made in a
// picker can be read from that member. Widgets to be photographed are lent to a temporary sheet
// and come back hidden, which is why tests show them again before clicking on them. The appearance
// object is shared between tests, so it is set to light before and after each one.
constexpr std::array kSchemes = {QuorinAppearance::light, QuorinAppearance::dark};

/// Lays a control on a sheet of the window colour and renders it.
QImage picture(QWidget& content, DesktopAppearance& appearance, QSize size) {
    // The sheet lives on the stack and deletes any child it still has when the function returns,
    // so the borrowed control must have left it by then.
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    sheet.setPalette(appearance.palette(appearance.effectiveScheme()));
    auto* layout = new QVBoxLayout(&sheet);
    layout->setContentsMargins(16, 16, 16, 16);
    // Null for a top-level control; passing that null back to setParent later makes it a window
    // again.
    auto* previous = content.parentWidget();
    content.setParent(&sheet);
    layout->addWidget(&content);
    sheet.resize(size);
    sheet.show();
    // Lets the pending layout and polish events run, so the control has its final size before it
    // is rendered.
    QCoreApplication::processEvents();
    QImage image = kittest::renderKitWidget(sheet);
    layout->removeWidget(&content);
    // Without this step the sheet's destructor would delete a control that the caller still owns.
    // Changing the parent also hides the control, so a caller that goes on clicking must call
    // show() again.
    content.setParent(previous);
    return image;
}

// Checks that a screen reader has a name for the controls Tab can reach. Only descendants are
// looked at, not the root itself. Visibility is asked relative to the root, so a hidden tab page
// is skipped even though its widgets exist. The ASSERT leaves only this helper; the calling test
// carries on after it.
void expectNamedControls(QWidget& root) {
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisibleTo(&root)) continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(accessible, nullptr);
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << widget->metaObject()->className();
    }
}

// Members are built in the order they are declared: the launcher has to come before the catalogue,
// which takes it in its initializer. The icon manager is a pointer because its folder is known
// only once SetUp has run.
class EditorControlsViewTest : public testing::Test {
protected:
    void SetUp() override {
        appearance.apply(QuorinAppearance::light);
        root = testsupport::home() / "editor-views";
        fs::remove_all(root);
        fs::create_directories(root / "sources");
        icons = std::make_unique<CustomIconManager>(root / "custom_icons", &QtImageProbe::decodesAsImage);
        // The launcher holds a job until told to run it, and the catalogue is the only object
        // given this launcher, so the job run here is the catalogue's. Draining the main queue
        // afterwards runs what was posted there, before a test reads the symbols.
        ASSERT_TRUE(launcher->runNext());
        mainQueue.drain();
    }
    // Also runs when an ASSERT ends a test halfway through its dark pictures, so the next test
    // doesn't inherit the dark scheme.
    void TearDown() override { appearance.apply(QuorinAppearance::light); }

    // Writes a real PNG of one flat colour, so an import can differ only by the file's name and
    // dimensions.
    fs::path png(const std::string& name, int width, int height) {
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(QColor(0x30, 0x80, 0xf0));
        const auto path = root / "sources" / name;
        image.save(QString::fromStdString(path.string()), "PNG");
        return path;
    }

    DesktopAppearance& appearance = kittest::kitAppearance();
    core::ScopedMainQueue mainQueue;
    std::shared_ptr<testsupport::ManualWorkerLauncher> launcher = std::make_shared<testsupport::ManualWorkerLauncher>();
    UnifiedIconProvider catalogue{{}, launcher};
    fs::path root;
    std::unique_ptr<CustomIconManager> icons;
    std::string selected;
    // Both functions reach the member through this, so a widget holding the binding must not be
    // used after the fixture is gone.
    SettingsRouter::StringBinding binding{[this] { return selected; }, [this](const std::string& s) { selected = s; }};
};

TEST_F(EditorControlsViewTest, TheRecorderRecordsRealKeyPressesWithTheHotkeysSuspended) {
    core::DefaultSettingsStore settings{std::make_shared<core::InMemorySettingsBackend>()};
    auto grabber = std::make_shared<editortest::RecordingGrabber>();
    GlobalShortcuts shortcuts(settings, grabber);
    ASSERT_TRUE(shortcuts.start());
    // This second hotkey, with a handler, gives the grabber something to hold outside a recording.
    // Without it, an empty grab list during recording would prove nothing.
    shortcuts.declare("togglePopup", Shortcut{'c', Shortcut::control | Shortcut::alt});
    shortcuts.onKeyDown("togglePopup", [] {});
    // Time moves only when the test says so, so the "Saved!" state stays up while both pictures
    // are taken.
    auto clock = std::make_shared<testsupport::ManualClock>();
    const std::string name = "actionHotkey.builtin.uppercase";

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* control = new ShortcutRecorderControl(
        std::make_unique<ShortcutControlController>(name, [&] { return &shortcuts; }, clock), 120, appearance, &window);
    layout->addWidget(control);
    window.show();
    EXPECT_EQ(control->button().text(), "Record Shortcut");
    expectNamedControls(window);

    // Space clicks the focused button, which opens the popover. The QPointer turns null when the
    // popover is deleted, and the test uses that to see it go.
    QTest::keyClick(&control->button(), Qt::Key_Space);
    QPointer<ShortcutRecordingPopover> popover = control->popover();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(grabber->grabs.empty()) << "nothing is grabbed while recording";
    EXPECT_EQ(popover->title().text(), "Press Shortcut");

    // A plain letter is refused; the held modifiers light up; the combination is taken.
    QTest::keyClick(popover, Qt::Key_K);
    EXPECT_EQ(popover->message().text(), "Include Ctrl, Alt, or Super");
    // keyPress sends no release, so Ctrl and Alt count as held until the letter arrives. Each
    // event's flags name only the modifiers pressed before it: the Ctrl press carries none, so its
    // cap must light up from the key itself. The third cap stays dark because its modifier was
    // never pressed.
    QTest::keyPress(popover, Qt::Key_Control, Qt::NoModifier);
    QTest::keyPress(popover, Qt::Key_Alt, Qt::ControlModifier);
    EXPECT_TRUE(popover->modifierCaps()[0]->isPressed());
    EXPECT_TRUE(popover->modifierCaps()[1]->isPressed());
    EXPECT_FALSE(popover->modifierCaps()[2]->isPressed());
    QTest::keyPress(popover, Qt::Key_U, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(popover->title().text(), "Saved!");
    EXPECT_EQ(popover->keyCap().symbol(), "U");
    for (const auto scheme : kSchemes) {
        appearance.apply(scheme);
        QCoreApplication::processEvents();
        EXPECT_TRUE(bartest::saveArtifact(kittest::renderKitWidget(*popover),
                                          std::string("shortcut-recorder-") + std::string(toRaw(scheme))));
    }
    // Moving the clock by 0.3 s stands in for the wait after "Saved!". The stored shortcut, the
    // button text and the resumed hotkeys are checked only after that.
    clock->advance(0.3);
    QCoreApplication::processEvents();
    // The letter is stored in lower case, though the key cap and the button show a capital U.
    EXPECT_EQ(shortcuts.shortcut(name), (Shortcut{'u', Shortcut::control | Shortcut::alt}));
    EXPECT_EQ(control->button().text(), "Ctrl+Alt+U");
    EXPECT_FALSE(shortcuts.isSuspended());
    EXPECT_EQ(grabber->grabs.size(), 1u) << "the popup hotkey is grabbed again";
    ASSERT_TRUE(QTest::qWaitFor([&] { return popover.isNull(); }, 5000));

    // Backspace alone clears; closing the popover by hiding it (a click outside) resumes too.
    QTest::keyClick(&control->button(), Qt::Key_Space);
    // The old popover was waited for until it was gone, so the one fetched here belongs to the new
    // recording.
    popover = control->popover();
    ASSERT_TRUE(popover);
    // Clearing takes effect at once: the clock isn't advanced before the shortcut and the button
    // text are checked.
    QTest::keyClick(popover, Qt::Key_Backspace);
    EXPECT_FALSE(shortcuts.shortcut(name));
    EXPECT_EQ(control->button().text(), "Record Shortcut");
    ASSERT_TRUE(QTest::qWaitFor([&] { return popover.isNull(); }, 5000));
    QTest::keyClick(&control->button(), Qt::Key_Space);
    popover = control->popover();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(shortcuts.isSuspended());
    popover->hide();
    EXPECT_FALSE(shortcuts.isSuspended());
}

TEST_F(EditorControlsViewTest, ThePickerFiltersSelectsAndImports) {
    int selections = 0;
    // The callback counts choices separately from the binding, so the test can tell a written
    // value from a reported selection.
    IconPickerView picker(catalogue, *icons, binding, false, [&] { ++selections; }, appearance);
    picker.resize(296, 296);
    picker.show();
    // Checks the model's signals and indexes on each change while the test runs, and aborts on the
    // first broken rule. Declared after the picker, it is destroyed before the model it watches.
    QAbstractItemModelTester tester(&picker.symbolGrid().iconModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    expectNamedControls(picker);
    ASSERT_TRUE(picker.searchField()->isVisible());
    EXPECT_LE(picker.symbolGrid().maximumHeight(), 180);
    // The grid starts with at most 160 symbols: a catalogue of 40 would give 40 rows, one of 500
    // gives 160.
    EXPECT_EQ(picker.symbolGrid().iconModel().rowCount(),
              static_cast<int>(std::min<std::size_t>(160, catalogue.sfSymbols().get().size())));

    // The leading space and the capitals are deliberate: the query must be trimmed and matched
    // without regard to case, so that " STAR" finds ids containing "star".
    QTest::keyClicks(picker.searchField(), " STAR");
    const auto& found = picker.symbolGrid().iconModel().icons();
    ASSERT_FALSE(found.empty());
    for (const auto& id : found) EXPECT_NE(id.find("star"), std::string::npos) << id;
    for (const auto scheme : kSchemes) {
        appearance.apply(scheme);
        EXPECT_TRUE(bartest::saveArtifact(picture(picker, appearance, {330, 330}),
                                          std::string("icon-picker-native-") + std::string(toRaw(scheme))));
    }
    appearance.apply(QuorinAppearance::light);
    // The picture left the picker hidden; it must be shown and laid out again before a cell has a
    // position to click.
    picker.show();
    QCoreApplication::processEvents();
    const QRect cell = picker.symbolGrid().cellRect(0);
    // A scroll area gets its mouse events through the viewport, so the click goes there and not to
    // the grid itself.
    QTest::mouseClick(picker.symbolGrid().viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(selected, found.front());
    EXPECT_EQ(selections, 1);
    EXPECT_TRUE(picker.resetButton().isVisible());

    // The Custom tab: an import refused for its size leaves nothing behind; a good one is chosen.
    QTest::keyClick(&picker.tabs(), Qt::Key_Right);
    EXPECT_EQ(picker.controller().tab(), IconPickerModel::Tab::custom);
    // A width of 2000 breaks the 1024 pixel limit while the file stays tiny, so only the check on
    // dimensions can refuse it.
    std::vector<fs::path> offered = {png("wide.png", 2000, 8)};
    {
        const auto big = root / "sources" / "big.png";
        // One byte over the limit, and not an image at all: the message about the file size shows
        // that the size is judged before the content is decoded. The stream is a temporary, so the
        // file is closed before the import reads it.
        std::ofstream(big, std::ios::binary) << std::string(CustomIconManager::maximumFileSize + 1, 'x');
        offered.push_back(big);
    }
    offered.push_back(png("Logo.png", 64, 64));
    // Stands in for the file dialog and answers at once with the next path: the wide image, the
    // big file, then the logo. Each chooseFile() uses up one entry, so there must be one for each
    // call.
    picker.setFilePicker([&](QWidget*, std::function<void(const fs::path&)> chosen) {
        chosen(offered.front());
        offered.erase(offered.begin());
    });
    picker.chooseFile();
    EXPECT_TRUE(picker.importError().isVisible());
    EXPECT_EQ(picker.importError().text().toStdString(),
              "The image is too large. Please choose an image of at most 1024 × 1024 pixels.");
    picker.chooseFile();
    EXPECT_EQ(picker.importError().text().toStdString(),
              "The image file is too large. Please choose a file of at most 5 MB.");
    // is_empty throws when the folder doesn't exist, so this line also needs the folder to be
    // there already.
    EXPECT_TRUE(fs::is_empty(root / "custom_icons")) << "nothing lands in the icons folder";
    EXPECT_EQ(selected, found.front());
    EXPECT_EQ(selections, 1);
    picker.chooseFile();
    // Only the prefix is compared, since the id goes on after the original file name.
    EXPECT_TRUE(selected.starts_with("custom:icon_Logo_")) << selected;
    EXPECT_EQ(selections, 2);
    EXPECT_FALSE(picker.importError().isVisible());
    EXPECT_EQ(picker.savedGrid().iconModel().rowCount(), 1);
    for (const auto scheme : kSchemes) {
        appearance.apply(scheme);
        EXPECT_TRUE(bartest::saveArtifact(picture(picker, appearance, {330, 330}),
                                          std::string("icon-picker-custom-") + std::string(toRaw(scheme))));
    }

    // Deleting the chosen icon empties the choice and reports nothing.
    picker.deleteSavedIcon(selected);
    EXPECT_EQ(selected, "");
    // Still 2: deleting writes the empty value through the binding but doesn't call the selection
    // callback.
    EXPECT_EQ(selections, 2);
    EXPECT_EQ(picker.savedGrid().iconModel().rowCount(), 0);
    // The picker is hidden after the pictures, so isVisible() would be false in any case.
    // isVisibleTo asks about the button's own state.
    EXPECT_FALSE(picker.resetButton().isVisibleTo(&picker));
}

TEST_F(EditorControlsViewTest, ThePickerPageWritesTheTargetAndGoesBackOrPopsWithoutOne) {
    SettingsRouter router;
    router.push(SettingsPage::customize());
    {
        // This page is built without pushIconPicker, so the router has no target for it. Leaving
        // may happen on a later turn of the event loop, hence the wait, and the block destroys the
        // page before the next one is built.
        const auto before = router.path().get().size();
        IconPickerPage page(router, &catalogue, icons.get(), appearance);
        page.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return router.path().get().size() < before; }, 5000))
            << "a page without a target takes itself off the path";
    }
    router.pushIconPicker(binding);
    // Measured after the push, so depth - 1 means that exactly the picker page was removed: from 3
    // entries to 2, for example.
    const auto depth = router.path().get().size();
    IconPickerPage page(router, &catalogue, icons.get(), appearance);
    ASSERT_NE(page.picker(), nullptr);
    page.resize(560, 500);
    page.show();
    EXPECT_FALSE(page.picker()->symbolGrid().maximumHeight() < page.picker()->symbolGrid().contentHeight())
        << "a full page has no height cap";
    page.picker()->controller().chooseSymbol("globe");
    EXPECT_EQ(selected, "globe");
    EXPECT_EQ(router.path().get().size(), depth - 1);
}

TEST_F(EditorControlsViewTest, TheOptionFormShowsEachKindAndKeepsSecretsMasked) {
    using T = core::ExtensionOptionType;
    // One object serves as both the option store and the secret store. Keys join the extension's
    // identifier and the option's identifier with a slash.
    editortest::MemoryOptionStore store;
    store.values["pkg.translate/apiKey"] = "sk-secret";
    const std::vector<core::ExtensionOption> options = {
        {"language", "Target Language", T::multiple, "native", std::vector<std::string>{"native", "google", "deepl"}},
        {"formal", "Formal Tone", T::boolean, "TRUE"},
        {"endpoint", "Endpoint", T::string, "https://api.example.com"},
        {"apiKey", "API Key", T::secret},
    };
    ActionOptionForm form("pkg.translate", options, store, store, {"endpoint"}, appearance);
    form.resize(460, 200);
    form.show();
    expectNamedControls(form);

    // The cast isn't checked, so the identifier must be one of the options listed above.
    auto* choice = static_cast<OptionRowView*>(form.row("language"));
    EXPECT_EQ(choice->choices()->currentText(), "Native (Default .ics)");
    auto* toggle = static_cast<OptionRowView*>(form.row("formal"));
    // Only the exact lower-case text counts as on. The key press below therefore switches from off
    // to on and stores "true".
    EXPECT_FALSE(toggle->toggle()->isChecked()) << "\"TRUE\" reads off";
    QTest::keyClick(toggle->toggle(), Qt::Key_Space);
    EXPECT_EQ(store.values["pkg.translate/formal"], "true");
    auto* endpoint = static_cast<OptionRowView*>(form.row("endpoint"));
    EXPECT_TRUE(endpoint->requiredMark().isVisibleTo(&form));
    EXPECT_FALSE(choice->requiredMark().isVisibleTo(&form));
    // The typed text is added to the default shown in the field, and the whole result is stored,
    // not just the part typed.
    QTest::keyClicks(endpoint->field(), "/v2");
    EXPECT_EQ(store.values["pkg.translate/endpoint"], "https://api.example.com/v2");

    auto* secret = static_cast<OptionRowView*>(form.row("apiKey"));
    EXPECT_EQ(secret->field()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(secret->contextMenuEntries(), (QStringList{"Paste", "Clear"})) << "a secret is never copied";
    for (const auto scheme : kSchemes) {
        appearance.apply(scheme);
        EXPECT_TRUE(bartest::saveArtifact(picture(form, appearance, {500, 240}),
                                          std::string("option-form-") + std::string(toRaw(scheme))));
    }
    appearance.apply(QuorinAppearance::light);
    form.show();
    QCoreApplication::processEvents();
    QTest::mouseClick(secret->revealButton(), Qt::LeftButton);
    EXPECT_EQ(secret->field()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(secret->revealButton()->accessibleName(), "Hide Secret");

    QGuiApplication::clipboard()->setText("  sk-new\n");
    // Spaces and the line break around the copied text are dropped before storing: "  sk-new\n"
    // becomes "sk-new".
    secret->paste();
    EXPECT_EQ(store.values["pkg.translate/apiKey"], "sk-new");
    // With the store refusing, the field must keep its text and show the error; an emptied field
    // would suggest that the secret was gone.
    store.secretsFail = true;
    secret->clear();
    EXPECT_EQ(secret->field()->text(), "sk-new");
    EXPECT_TRUE(secret->secretError()->isVisibleTo(&form));
    EXPECT_EQ(secret->secretError()->text(), "The secret couldn't be deleted. It's still saved.");
}

TEST_F(EditorControlsViewTest, TheAppearanceBlockPreviewsAndOpensThePicker) {
    // The bindings below capture these locals by reference, so they are declared before the card
    // and outlive it.
    std::string title = "Shout";
    std::string icon;
    int mode = 0;
    int picks = 0;
    InsetGroupCard card(appearance);
    auto* fields = new ActionAppearanceFields(
        ActionAppearanceFields::Fields{
            .title = {[&] { return title; }, [&](const std::string& s) { title = s; }},
            .displayTextFallback = "Custom Action",
            .iconSymbol = {[&] { return icon; }, [&](const std::string& s) { icon = s; }},
            .initialIconSymbol = "",
            .baseIcon = std::nullopt,
            .displayMode = {[&] { return mode; }, [&](int m) { mode = m; }},
            .onPickIcon = [&] { ++picks; },
        },
        catalogue, *icons, appearance);
    card.addContent(fields);
    card.resize(420, 90);
    card.show();
    expectNamedControls(card);
    // With neither a chosen nor an initial icon, the button falls back to the plus symbol.
    EXPECT_EQ(fields->iconButton().toolTip(), "Icon: plus — click to change");
    QTest::keyClicks(&fields->nameField(), "!");
    EXPECT_EQ(title, "Shout!");
    QTest::keyClick(&fields->displayModeControl(), Qt::Key_Right);
    EXPECT_EQ(mode, 1);
    for (const auto scheme : kSchemes) {
        appearance.apply(scheme);
        // The tolerance absorbs the rounding of QColor's integer channels, yet is far smaller than
        // the gap between 0.04 and 0.065.
        EXPECT_NEAR(card.fill().alphaF(), scheme == QuorinAppearance::dark ? 0.065 : 0.04, 0.001);
        EXPECT_TRUE(bartest::saveArtifact(picture(card, appearance, {460, 130}),
                                          std::string("appearance-fields-") + std::string(toRaw(scheme))));
    }
    card.show();
    QTest::mouseClick(&fields->iconButton(), Qt::LeftButton);
    ASSERT_NE(fields->picker(), nullptr);
    // The pick callback fires when the button opens the picker, before any symbol has been chosen.
    EXPECT_EQ(picks, 1);
    fields->picker()->picker().controller().chooseSymbol("megaphone");
    EXPECT_EQ(icon, "megaphone");
    EXPECT_EQ(fields->iconButton().preview(), core::ActionIcon::symbol("megaphone"));
    // The popover goes away through the event loop, so its pointer is polled instead of being
    // checked right after the choice.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fields->picker() == nullptr; }, 5000)) << "a choice closes the popover";
}

}  // namespace editorviewtest
