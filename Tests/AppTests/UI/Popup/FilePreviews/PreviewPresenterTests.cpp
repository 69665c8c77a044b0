/*
 * Tests how previews are named, written, shown and hidden. The naming cases call a static function
 * and need no fixture; the others go through one presenter with an isolated home and a main queue
 * around it. A text preview starts from a title, which becomes a file name in the user's temporary
 * directory, and the tests then check both the file and what the presenter says it is showing.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QWidget>

#include "AppTests/Support/QtApplication.hpp"
#include "AppTests/UI/Popup/FilePreviews/FilePreviewSupport.hpp"
#include "Core/System/Files.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/UI/Popup/FilePreviews/PreviewPresenter.hpp"
#include "Support/ManualWorkerLauncher.hpp"
#include "Support/TestEnvironment.hpp"

namespace {

using app::PreviewPresenter;
namespace fs = std::filesystem;

class PreviewPresenterTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::qtApplication(); }

    testsupport::IsolatedHome home_;
    core::ScopedMainQueue queue_;
    std::shared_ptr<testsupport::ManualWorkerLauncher> launcher_ = std::make_shared<testsupport::ManualWorkerLauncher>();
    // Declared last, so the presenter is destroyed before the launcher, queue and home. It is also
    // constructed before SetUp() runs.
    PreviewPresenter presenter_{PreviewPresenter::Policy{false, launcher_}};
};

TEST(PreviewPresenterNames, TitlesBecomeOneSafeFileName) {
    struct Case {
        const char* name;
        std::string title;
        std::string expected;
    };
    // In the climbing path the slashes become hyphens and only the dots at the very front go, so
    // ../../etc/passwd ends as -..-etc-passwd. The limit of 120 bytes does not count the .txt
    // ending.
    const Case cases[] = {
        {"plain", "Summary", "Summary.txt"},
        {"slash becomes a hyphen", "Notes/Draft", "Notes-Draft.txt"},
        {"backslash too", "a\\b", "a-b.txt"},
        {"empty", "", "Result.txt"},
        {"blank", "  \t ", "Result.txt"},
        {"leading dots", "..hidden", "hidden.txt"},
        {"only dots", "...", "Result.txt"},
        {"a path that climbs", "../../etc/passwd", "-..-etc-passwd.txt"},
        {"line breaks and controls", "one\ntwo\x01three", "one two three.txt"},
        {"non-ASCII kept", "Résumé ✓", "Résumé ✓.txt"},
        {"long", std::string(300, 'x'), std::string(120, 'x') + ".txt"},
        // 119 ASCII bytes then "é": the cut at 120 bytes falls inside it, so it goes whole.
        {"long, cut between characters", std::string(119, 'x') + "\xC3\xA9" + "yyy", std::string(119, 'x') + ".txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PreviewPresenter::previewFileName(c.title), c.expected);
    }
}

TEST_F(PreviewPresenterTest, TogglingTheSameFileShowsThenHidesAndAnotherFileSwitches) {
    const auto first = home_.root() / "first.png";
    const auto second = home_.root() / "second.png";
    testsupport::writePng(first, 10, 10);
    testsupport::writePng(second, 10, 10);

    presenter_.toggle(first);
    EXPECT_TRUE(presenter_.isShowing());
    EXPECT_EQ(presenter_.currentFile(), first);
    presenter_.toggle(second);
    EXPECT_TRUE(presenter_.isShowing());
    EXPECT_EQ(presenter_.currentFile(), second);
    // A second toggle of the file on show closes the preview, and currentFile() then holds no
    // value rather than the last path.
    presenter_.toggle(second);
    EXPECT_FALSE(presenter_.isShowing());
    EXPECT_FALSE(presenter_.currentFile());

    presenter_.show(first);
    presenter_.close();
    EXPECT_FALSE(presenter_.isShowing());
    EXPECT_FALSE(presenter_.currentFile());
}

TEST_F(PreviewPresenterTest, TextPreviewsAreWrittenPrivatelyAndReplaced) {
    const auto written = presenter_.previewText("First answer", "Notes/Draft");
    ASSERT_TRUE(written);
    EXPECT_EQ(written->parent_path(), core::files::userTemporaryDirectory());
    EXPECT_EQ(written->filename(), "Notes-Draft.txt");
    EXPECT_EQ(core::files::readFile(*written), "First answer");
    struct stat status {};
    ASSERT_EQ(::stat(written->c_str(), &status), 0);
    // The mask drops the file-type bits of st_mode and leaves the permissions: read and write for
    // the owner, nothing for group or others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(presenter_.currentFile(), *written);
    EXPECT_TRUE(presenter_.isShowing());

    // The same title gives the same path, so reading through the path from the first call must
    // find the second text.
    presenter_.previewText("Second answer", "Notes/Draft");
    EXPECT_EQ(core::files::readFile(*written), "Second answer");
}

TEST_F(PreviewPresenterTest, ATextThatCannotBeWrittenShowsNothing) {
    // A folder where the file would go makes the write fail.
    fs::create_directories(core::files::userTemporaryDirectory() / "Blocked.txt" / "inside");
    // The title Blocked maps to Blocked.txt, the name the folder already has.
    EXPECT_FALSE(presenter_.previewText("text", "Blocked"));
    EXPECT_FALSE(presenter_.isShowing());
    EXPECT_FALSE(presenter_.currentFile());
}

}  // namespace
