// Every part of the settings kit on one sheet per scheme, saved as a picture for a person to
// look at, with a row dragged over the reorderable list so its insertion bar shows.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMimeData>
#include <QVBoxLayout>

#include "AppTests/UI/Popup/Support/TestArtifacts.hpp"
#include "AppTests/UI/Preferences/Kit/SettingsKitTestSupport.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinButton.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinPicker.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinRowWithControl.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinSection.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinSettingsPage.hpp"
#include "QuorinAction/UI/Preferences/Kit/ReorderableRows.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsCard.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsControlButton.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsHeroHeader.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsIconTile.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsNoticeBanner.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsRow.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsToggleRow.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsDesignRules.hpp"

namespace {

using namespace app;

// The sheet: two columns of every kit part on the window colour.
struct KitGallerySheet {
    // Builds the whole sheet: tiles, buttons, cards and the reorderable list on the left, and
    // headers, banners and a settings page on the right. The widgets are created without a parent.
    // Qt makes them children of the sheet once their layouts are part of its grid, and the sheet
    // deletes them when it is destroyed.
    explicit KitGallerySheet(DesktopAppearance& appearance) {
        // Makes the sheet paint the background of its palette, which the test sets anew for each
        // scheme.
        sheet.setAutoFillBackground(true);
        auto* grid = new QGridLayout(&sheet);
        grid->setContentsMargins(24, 24, 24, 24);
        grid->setHorizontalSpacing(32);
        grid->setVerticalSpacing(16);
        auto* left = new QVBoxLayout;
        auto* right = new QVBoxLayout;
        left->setSpacing(16);
        right->setSpacing(16);
        // Top alignment keeps each column at its own height, so the shorter one is not spread out
        // to match the other.
        grid->addLayout(left, 0, 0, Qt::AlignTop);
        grid->addLayout(right, 0, 1, Qt::AlignTop);

        auto* tiles = new QHBoxLayout;
        tiles->setSpacing(12);
        tiles->addWidget(new SettingsIconTile("gearshape.fill", SettingsTint::general, 20, appearance));
        tiles->addWidget(new SettingsIconTile("paintbrush.fill", SettingsTint::appearance, 36, appearance));
        tiles->addWidget(new SettingsIconTile("info.circle.fill", SettingsTint::about, 50, appearance));
        tiles->addWidget(new SettingsIconTile("star", SettingsTint::velloq, 72, appearance));
        tiles->addWidget(new ExtensionIconTile(core::ActionIcon::text("  Translate"),
                                               SettingsTint::extensionTint("abc"), 50, appearance));
        tiles->addWidget(new ExtensionIconTile(core::ActionIcon::symbol("globe"),
                                               SettingsTint::extensionTint("com.example.web"), 50,
                                               appearance));
        tiles->addWidget(new SettingsIconTile("sparkles", SettingsTint::neutral, 36, appearance));
        tiles->addStretch(1);
        left->addLayout(tiles);

        auto* controls = new QHBoxLayout;
        controls->setSpacing(8);
        controls->addWidget(new SettingsControlButton("plus", QStringLiteral("Add"), {}, appearance));
        controls->addWidget(new SettingsControlButton(
            "", QStringLiteral("Tinted"),
            {SettingsControlShape::Form::capsule, SettingsDesignRules::Palette::glassButtonBlue},
            appearance));
        auto* circle =
            new SettingsControlButton("plus", {}, {SettingsControlShape::Form::circle}, appearance);
        // A button without text has nothing to take a name from, and the test demands a name from
        // every visible widget that Tab can reach. An icon-only control added here needs this call
        // too.
        circle->setAccessibleName(QStringLiteral("Add"));
        controls->addWidget(circle);
        auto* glass = new SettingsControlButton(
            "trash.circle.fill", {},
            {SettingsControlShape::Form::circle, SettingsDesignRules::Palette::glassButtonRed, true, true},
            appearance);
        glass->setAccessibleName(QStringLiteral("Delete"));
        controls->addWidget(glass);
        controls->addWidget(
            new QuorinButton(QStringLiteral("Neutral"), QuorinButton::ControlSize::small, appearance));
        // Kept in a member so the test can give it the keyboard focus before the picture is taken,
        // which puts the focused look on the sheet.
        focused =
            new QuorinButton(QStringLiteral("Prominent"), QuorinButton::ControlSize::regular, appearance);
        controls->addWidget(focused);
        auto* disabled =
            new QuorinButton(QStringLiteral("Disabled"), QuorinButton::ControlSize::regular, appearance);
        // Being disabled does not exempt the button from the name check, which looks at focus
        // policy and visibility only.
        disabled->setEnabled(false);
        controls->addWidget(disabled);
        controls->addStretch(1);
        left->addLayout(controls);

        auto* card = new SettingsCard(std::string("Behaviour"), std::string("How the bar acts."), appearance);
        card->addRow(new SettingsRow(
            {"Actions", std::nullopt, std::string("Order, groups and aliases of the bar's actions."),
             "slider.horizontal.3"},
            nullptr, true, appearance));
        // Dividers are rows' separators placed by the caller. They go between rows only, so the
        // last row has none below it.
        card->addDivider();
        card->addRow(new SettingsToggleRow(
            {"Launch at login", "Starts Velloq with your session.", std::nullopt, "bolt.fill"}, true,
            appearance));
        card->addDivider();
        card->addRow(new SettingsToggleRow(
            {"Show in menu bar", std::nullopt, std::nullopt, "menubar.rectangle"}, false, appearance));
        card->addDivider();
        auto* picker = new QuorinPicker({{"light", "Light"}, {"dark", "Dark"}, {"system", "Auto"}}, "system",
                                        appearance);
        // The row's "Theme" title is a separate string, so the picker is given its accessible name
        // itself.
        picker->setAccessibleName(QStringLiteral("Theme"));
        card->addRow(
            new SettingsRow({"Theme", std::nullopt, std::nullopt, "paintbrush.fill", std::nullopt, true},
                            picker, false, appearance));
        left->addWidget(card);

        auto* untitled = new SettingsCard(std::nullopt, std::nullopt, appearance);
        untitled->addRow(
            new SettingsRow({"A card without a title", "Its rows still lie on the rounded body."}, nullptr,
                            false, appearance));
        left->addWidget(untitled);

        // The first function builds the row for an id and the second gives its spoken or shown
        // name. The third receives a move and does nothing, so the order stays as set. The row
        // builder holds the appearance by reference, so the appearance must outlive the list.
        list = new ReorderableRows(
            [&appearance](const std::string& id) {
                return new SettingsRow({"AI action " + id, std::nullopt, std::nullopt, "sparkle"}, nullptr,
                                       false, appearance);
            },
            [](const std::string& id) { return QString::fromStdString("AI action " + id); },
            [](const std::string&, int) {}, appearance, 12);
        // These ids are also the keys the test hands to rowWidget, so renaming "Summarize" or
        // "Translate" here means changing the test as well.
        list->setIds({"Summarize", "Rewrite", "Translate"});
        auto* listCard = new SettingsCard(std::string("Reorderable rows"), std::nullopt, appearance);
        listCard->addRow(list);
        left->addWidget(listCard);
        left->addStretch(1);

        right->addWidget(new SettingsHeroHeader(
            {SettingsHeroHeader::Symbol{"gearshape.fill", SettingsTint::general}, "General",
             std::string("Start-up, the bar's trigger and what Velloq may read."),
             std::string("Version 1.0")},
            appearance));
        right->addWidget(new SettingsHeroHeader(
            {SettingsHeroHeader::Icon{core::ActionIcon::text("Tr"),
                                      SettingsTint::extensionTint("com.example.translate")},
             "Translate Package, with a title long enough to be cut after its second line, as every hero "
             "title that runs on is, ellipsis and all",
             std::nullopt, std::nullopt},
            appearance));
        right->addWidget(
            new SettingsNoticeBanner({"Saved", "The action was saved and shows in the bar from now on.",
                                      SettingsNoticeBanner::Style::info},
                                     appearance));
        // The message is empty here, so the sheet also shows a banner that has only a title.
        right->addWidget(new SettingsNoticeBanner(
            {"Could not install the package", "", SettingsNoticeBanner::Style::error}, appearance));
        // With an alignment the layout gives the banner its preferred width in the middle of the
        // column, where the two banners above are stretched to the column's full width.
        right->addWidget(
            new SettingsNoticeBanner({"Remove the group", "Ignored",
                                      SettingsNoticeBanner::Style::destructiveConfirmation, "Delete", true},
                                     appearance),
            0, Qt::AlignHCenter);

        auto* page = new QuorinSettingsPage;
        auto* section = new QuorinSection(
            std::string("Updates"), std::string("Velloq looks for a new version once a day."), appearance);
        section->addRow(new QuorinToggleRow(
            "Check automatically", std::string("Downloads nothing without asking."), true, appearance));
        section->addRow(new QuorinRowWithControl(
            "Channel", std::nullopt,
            new QuorinPicker({{"stable", "Stable"}, {"beta", "Beta"}}, "stable", appearance), appearance));
        section->addRow(
            new QuorinRowWithControl("Now", std::nullopt,
                                     new QuorinButton(QStringLiteral("Check for Updates"),
                                                      QuorinButton::ControlSize::small, appearance),
                                     appearance));
        page->addPart(section);
        // No row is ever added to this section, which puts the case without a card on the sheet.
        page->addPart(
            new QuorinSection(std::string("An empty section"), std::string("It draws no card."), appearance));
        // Without a minimum the column could squeeze the page when space is short; 330 keeps its
        // sections in view.
        page->setMinimumHeight(330);
        right->addWidget(page);
        // Takes up the height left over in the column, so the parts above keep their own heights.
        right->addStretch(1);
        // A fixed size gives the light and the dark picture the same layout, so the two can be
        // compared side by side.
        sheet.resize(1240, 1080);
    }
    // Held by value and so the owner of all widgets on it. The two pointers below lead to its
    // children and are good only as long as it lives.
    QWidget sheet;
    QuorinButton* focused;
    ReorderableRows* list;
};

TEST(SettingsKitGallery, EveryPartInLightAndDarkIsSavedAsAPicture) {
    DesktopAppearance& appearance = kittest::kitAppearance();
    for (const auto scheme : {QuorinAppearance::light, QuorinAppearance::dark}) {
        SCOPED_TRACE(std::string(toRaw(scheme)));
        // Applied before the sheet is built, so the widgets are created under the scheme they are
        // drawn in.
        appearance.apply(scheme);
        KitGallerySheet gallery(appearance);
        gallery.sheet.setPalette(appearance.palette(appearance.effectiveScheme()));
        gallery.sheet.show();
        // Qt gives keyboard focus only to a widget in the active window, so the sheet is shown and
        // made active before setFocus.
        QApplication::setActiveWindow(&gallery.sheet);
        gallery.focused->setFocus();
        // Delivers the pending show, layout and focus events. The visibility checks, the row
        // positions and the picture below depend on them.
        QCoreApplication::processEvents();

        // Every control a keyboard reaches has a name for accessibility.
        for (QWidget* widget : gallery.sheet.findChildren<QWidget*>()) {
            // The policy is a set of bits: StrongFocus and WheelFocus contain TabFocus and pass,
            // while ClickFocus and NoFocus are skipped.
            if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisible()) continue;
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            // Stops the test here, because the next line uses the pointer.
            ASSERT_NE(accessible, nullptr);
            EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << widget->metaObject()->className();
        }

        QImage picture;
        ReorderableRows& list = *gallery.list;
        // Takes the place of the real drag, which would wait for a user's mouse. It is called
        // while the mouse move below is handled, so the picture is ready when sendKitMouse
        // returns.
        list.setDragRunner([&](QWidget* target, QMimeData* data, const QPixmap&) {
            // A point 4 pixels below the top edge of the third row, so the drag hovers at the
            // start of "Translate".
            const QPoint over(40, list.rowWidget("Translate")->geometry().top() + 4);
            QDragEnterEvent enter(over, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &enter);
            // Has to lie between the enter and the leave event, since the insertion bar belongs to
            // a drag that is over the list.
            picture = kittest::renderKitWidget(gallery.sheet);
            QDragLeaveEvent leave;
            QApplication::sendEvent(target, &leave);
            // The runner is left with the data and must delete it. It does so last, because the
            // enter event carries a pointer to it.
            delete data;
        });
        QWidget* dragged = list.rowWidget("Summarize");
        kittest::sendKitMouse(dragged, QEvent::MouseButtonPress, {30, 10}, Qt::LeftButton);
        // Moves 30 pixels down from the press at {30, 10}, far enough to count as a drag and not a
        // click, which calls the runner above.
        kittest::sendKitMouse(dragged, QEvent::MouseMove, {30, 40}, Qt::LeftButton);
        // The picture is filled only inside the runner, so a null one means that the mouse move
        // started no drag.
        ASSERT_FALSE(picture.isNull());
        // The scheme's raw name ends the file name, so the dark picture does not replace the light
        // one.
        EXPECT_TRUE(
            bartest::saveArtifact(picture, std::string("settings-kit-") + std::string(toRaw(scheme))));
    }
}

}  // namespace
