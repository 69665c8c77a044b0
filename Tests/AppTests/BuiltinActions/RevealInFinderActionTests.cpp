// Path resolution over real files in the test's own home folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Core/Actions/ActionError.hpp"
#include "QuorinAction/BuiltinActions/RevealInFinderAction.hpp"
#include "Support/TestEnvironment.hpp"

namespace {

namespace fs = std::filesystem;

/// Answers every request at once, from another thread as the bus does.
class RecordingFileManager final : public app::FileManagerShowing {
public:
    // Joins its thread before returning, so the answer has already arrived when showItem comes
    // back. A caller that held a lock over this call while its callback wanted the same lock would
    // hang in join. The answer is copied into the lambda, so the thread touches no member.
    void showItem(const core::URL& fileURL, std::function<void(bool)> finished) override {
        shown.push_back(fileURL.string());
        std::thread([finished, answer = showsItems] { finished(answer); }).join();
    }
    std::vector<std::string> shown;
    bool showsItems = true;
};

// Another kind of result gives nullopt, which equals no expected URL, so one comparison checks
// both type and address.
std::optional<std::string> openedFolder(const core::ActionResult& result) {
    const auto* open = result.as<core::result::OpenURL>();
    return open ? std::optional<std::string>(open->url.string()) : std::nullopt;
}

class RevealInFinderActionTest : public testing::Test {
protected:
    // Runs before each test and may meet the tree of an earlier one: existing folders are accepted
    // and files overwritten. The folders come first, as ofstream creates none. The tilde rows rely
    // on the name reveal directly under home.
    void SetUp() override {
        folder = testsupport::home() / "reveal";
        fs::create_directories(folder / "sub dir");
        for (const char* name : {"a.txt", "with space.txt", "b.txt:1", "sub dir/c.txt"}) std::ofstream(folder / name) << "x";
    }

    static core::ActionContext contextFor(std::string text) {
        core::ActionContext context;
        context.selection.text = std::move(text);
        return context;
    }

    fs::path folder;
};

TEST_F(RevealInFinderActionTest, FindsTheNamedFile) {
    const auto a = (folder / "a.txt").string();
    const auto spaced = (folder / "with space.txt").string();
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> expected;
    };
    // At most two colon groups are cut from the end. b.txt:1:2:3 becomes b.txt:1, a real file with
    // a colon in its name, while a.txt:1:2:3 becomes a.txt:1, which does not exist. Plain words
    // use up none of the five tries: six of them before the path do no harm, five missing paths
    // do.
    const Case cases[] = {
        {"an absolute path", a, a},
        {"white space around it", "\n  " + a + " \t", a},
        {"double quotes", "\"" + a + "\"", a},
        {"apostrophes", "'" + a + "'", a},
        {"angle brackets", "<" + a + ">", a},
        {"parentheses", "(" + a + ")", a},
        {"square brackets", "[" + a + "]", a},
        {"typographic double quotes", "“" + a + "”", a},
        {"typographic single quotes", "‘" + a + "’", a},
        {"quoted, then bracketed", "[\"" + a + "\"]", a},
        {"a folder", folder.string(), folder.string()},
        {"a file URL, decoded", "file://" + folder.string() + "/with%20space.txt", spaced},
        {"a tilde", "~/reveal/a.txt", a},
        {"backslash-escaped spaces", "~/reveal/with\\ space.txt", spaced},
        {"a line and a column", a + ":12:3,", a},
        {"a full stop", a + ".", a},
        {"a third colon group is kept", (folder / "b.txt:1:2:3").string(), (folder / "b.txt:1").string()},
        {"three groups where the rest does not exist", a + ":1:2:3", std::nullopt},
        {"among other words", "see " + a + " for details", a},
        {"words that are no paths do not count", "one two three four five six " + a, a},
        {"the fifth candidate is tried", "/no/1 /no/2 /no/3 /no/4 " + a, a},
        {"a sixth candidate never is", "/no/1 /no/2 /no/3 /no/4 /no/5 " + a, std::nullopt},
        {"a bare file name", "a.txt", std::nullopt},
        {"a missing file", (folder / "missing.txt").string(), std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = app::RevealInFinderAction::resolvePath(c.text);
        EXPECT_EQ(found ? std::optional<std::string>(found->string()) : std::nullopt, c.expected);
    }
}

TEST_F(RevealInFinderActionTest, AsksTheFileManagerThenOpensTheFolder) {
    auto fileManager = std::make_shared<RecordingFileManager>();
    const app::RevealInFinderAction action(fileManager);
    const auto text = "`" + (folder / "sub dir/c.txt").string() + "`:4";
    EXPECT_FALSE(action.isEnabled(contextFor(text)));  // backticks are no delimiters
    const auto path = (folder / "sub dir/c.txt").string();
    // The space in this path shows that the selection is also tried as a whole: cut at the space,
    // it would end in sub, which does not exist.
    EXPECT_TRUE(action.isEnabled(contextFor(path + ":4")));

    EXPECT_TRUE(action.perform(contextFor(path + ":4")).is<core::result::Success>());
    ASSERT_EQ(fileManager->shown.size(), 1u);
    // The suffix :4 is gone and the space is encoded. The home path is inserted as it stands, so
    // it must contain nothing that needs encoding.
    EXPECT_EQ(fileManager->shown[0], "file://" + folder.string() + "/sub%20dir/c.txt");
    // The file manager could not: the folder is opened as the result, so its failure shows.
    fileManager->showsItems = false;
    EXPECT_EQ(openedFolder(action.perform(contextFor(path + ":4"))), "file://" + folder.string() + "/sub%20dir");

    const auto missing = action.perform(contextFor("/no/such/file"));
    ASSERT_TRUE(missing.is<core::result::Failure>());
    EXPECT_EQ(missing.as<core::result::Failure>()->error,
              core::Error(std::string(core::actionErrorDomain), 1, "No existing file path found in selection."));
    // Two entries for the two calls with a real path: the declined request was recorded too, and
    // the missing path never reached the file manager.
    EXPECT_EQ(fileManager->shown.size(), 2u);
}

TEST_F(RevealInFinderActionTest, WithoutAFileManagerTheFolderOpens) {
    const app::RevealInFinderAction action(nullptr);
    // The trailing slash has to go before the parent is taken. parent_path of a path that ends in
    // a slash only drops the slash, so sub dir itself would open instead of the folder that holds
    // it.
    EXPECT_EQ(openedFolder(action.perform(contextFor((folder / "sub dir").string() + "/"))), "file://" + folder.string());
    EXPECT_EQ(action.id(), "builtin.reveal_in_finder");
    EXPECT_EQ(action.title(), "Show in File Manager");
}

}  // namespace
