// The script editor offscreen: fixed font, silent loading, the error mark and its clearing by an
// edit, and the focus leaving on Tab; a picture of a marked script, light and dark.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QFontInfo>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>

#include "AppTests/UI/Popup/Support/TestArtifacts.hpp"
#include "AppTests/UI/Preferences/Kit/SettingsKitTestSupport.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/ScriptCodeEditor.hpp"

namespace scripteditortest {

using namespace app;

// Checks the script editor as a widget: what it loads, what it reports as an edit, how an error
// mark comes and goes, and where Tab sends the focus. Loading code is silent while typing reports
// a change, yet both remove an error mark. Each test builds its own editor but shares the
// appearance object, so the test that switches to dark sets light again at its end.
TEST(ScriptCodeEditorTest, ShowsCodeInTheFixedFontAndLoadsWithoutReportingAnEdit) {
    DesktopAppearance& appearance = kittest::kitAppearance();
    ScriptCodeEditor editor("echo $VELLOQ_TEXT", "Shell Script", {.height = 110}, appearance);
    EXPECT_EQ(editor.code(), "echo $VELLOQ_TEXT");
    EXPECT_EQ(editor.height(), 110);
    EXPECT_TRUE(QFontInfo(editor.font()).fixedPitch());
    EXPECT_EQ(editor.accessibleName(), "Shell Script");

    QSignalSpy edits(&editor, &QPlainTextEdit::textChanged);
    editor.setCode("tr a-z A-Z");
    EXPECT_EQ(editor.code(), "tr a-z A-Z");
    EXPECT_EQ(edits.count(), 0);
    editor.show();
    editor.setFocus();
    QTest::keyClicks(&editor, "x");
    EXPECT_EQ(edits.count(), 1);
}

TEST(ScriptCodeEditorTest, MarksAnErrorLineUntilTheNextEdit) {
    DesktopAppearance& appearance = kittest::kitAppearance();
    ScriptCodeEditor editor("function action(text) {\n    return text.toUpperCase(;\n}", "JavaScript",
                            {.height = 120}, appearance);
    editor.resize(360, 120);
    editor.show();

    struct Case {
        const char* name;
        int line;
        int expected;
    };
    // Lines count from 1 and the script has three, so 9 is pulled back to 3 and 0 is raised to 1.
    for (const Case c : {Case{"a line of the script", 2, 2}, Case{"past the end", 9, 3}, Case{"before the start", 0, 1}}) {
        SCOPED_TRACE(c.name);
        editor.markError(c.line, "Unexpected token ';'");
        ASSERT_EQ(editor.errorLine(), c.expected);
        EXPECT_EQ(editor.accessibleDescription(), QString("Line %1: Unexpected token ';'").arg(c.expected));
        // Each mark replaces the one before it, so there is a single selection even on the third
        // round.
        ASSERT_EQ(editor.extraSelections().size(), 1);
        EXPECT_EQ(editor.extraSelections().front().cursor.block().blockNumber(), c.expected - 1);
    }

    editor.markError(2, "Unexpected token ';'");
    for (const auto scheme : {QuorinAppearance::light, QuorinAppearance::dark}) {
        appearance.apply(scheme);
        QCoreApplication::processEvents();
        EXPECT_TRUE(bartest::saveArtifact(kittest::renderKitWidget(editor),
                                          std::string("script-editor-error-") + std::string(toRaw(scheme))));
    }

    // Loading a new script or typing takes the mark away: it spoke of the old text.
    editor.setFocus();
    // End only moves the cursor; the space typed next is the edit that clears the mark.
    QTest::keyClick(&editor, Qt::Key_End);
    QTest::keyClicks(&editor, " ");
    EXPECT_FALSE(editor.errorLine());
    EXPECT_TRUE(editor.extraSelections().isEmpty());
    EXPECT_TRUE(editor.accessibleDescription().isEmpty());
    editor.markError(1, "x");
    editor.setCode("return 1");
    EXPECT_FALSE(editor.errorLine());
    appearance.apply(QuorinAppearance::light);
}

TEST(ScriptCodeEditorTest, TabMovesTheFocusOnInsteadOfTyping) {
    DesktopAppearance& appearance = kittest::kitAppearance();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* editor = new ScriptCodeEditor("{text}", "Snippet Template", {.height = 90}, appearance, &window);
    // Created after the editor, so it follows it in Qt's default tab order.
    auto* next = new QLineEdit(&window);
    layout->addWidget(editor);
    layout->addWidget(next);
    window.show();
    // A widget gets the keyboard focus only in the active window, so the window is activated
    // before the focus is requested.
    QApplication::setActiveWindow(&window);
    editor->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->hasFocus(); }, 5000));
    QTest::keyClick(editor, Qt::Key_Tab);
    // A plain text edit inserts a tab character by default; unchanged code shows that the key was
    // used for moving on.
    EXPECT_EQ(editor->code(), "{text}");
    EXPECT_TRUE(next->hasFocus());
}

}  // namespace scripteditortest
