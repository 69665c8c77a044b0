/*
 * Checks the settings store kept in a JSON file, from the form of single values up to the shared
 * instance. The fixture gives each test a folder of its own and a log sink, so a test can hold
 * three things against each other: the values read, the bytes on disk and the errors reported. A
 * second UserDefaults on the same path plays a restart or another process. Real child processes
 * are used where the process boundary itself matters, or where the provoked failure would disturb
 * the tests that follow.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include "Core/Log.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/Files.hpp"
#include "Core/System/UserDefaults.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/TestEnvironment.hpp"

using core::Data;
using core::PropertyList;
using core::SettingKeys;
using core::UserDefaults;
namespace fs = std::filesystem;

namespace {

// Keeps messages of level error and drops the rest. The mutex covers record alone; tests read and
// clear the list directly, so no other thread may be logging at that moment.
class UserDefaultsLogSink final : public core::LogSink {
  public:
    void record(std::chrono::system_clock::time_point, const std::string&, core::LogLevel level,
                const std::string& message) override {
        std::lock_guard lock(mutex);
        if (level == core::LogLevel::error) errors.push_back(message);
    }
    std::mutex mutex;
    std::vector<std::string> errors;
};

class UserDefaultsTest : public testing::Test {
  protected:
    void SetUp() override {
        // The folder is named but not created, so a test can see whether the store makes it and
        // with which mode.
        folder = testsupport::home() / ("config-" + core::files::uniqueSuffix());
        file = folder / "defaults.json";
        // Sinks belong to the whole process. Clearing them before adding and again in TearDown
        // keeps one test's errors out of another's list.
        core::Log::removeAllSinks();
        core::Log::addSink(sink);
    }
    void TearDown() override { core::Log::removeAllSinks(); }

    // The stream is a temporary, closed at the end of its statement, so the bytes are on file
    // before the test reads on. Existing contents are replaced.
    void writeFile(const std::string& contents) const {
        fs::create_directories(folder);
        std::ofstream(file, std::ios::binary) << contents;
    }
    // Needs the folder to exist, since directory_iterator throws otherwise.
    std::vector<fs::path> setAside() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().filename().string().starts_with("defaults.json.corrupt-"))
                found.push_back(entry.path());
        }
        return found;
    }

    fs::path folder;
    fs::path file;
    std::shared_ptr<UserDefaultsLogSink> sink = std::make_shared<UserDefaultsLogSink>();
};

}  // namespace

TEST(PropertyListJsonTest, EveryKindReadsBackAsItself) {
    // The list holds 1 and 1.0 to show that integer and double stay apart. The explicit length 2
    // keeps the zero byte, at which a plain literal would end.
    const PropertyList::Dictionary nested{{"list", PropertyList::Array{PropertyList(1), PropertyList(1.0)}},
                                          {"blob", Data{std::string("\0\xff", 2)}}};
    struct Case {
        const char* name;
        PropertyList value;
    };
    // Bytes and non-finite numbers have no JSON form and are written as objects with a "$" key. A
    // real dictionary {"$data": "AA=="} would therefore read back as one zero byte unless it is
    // wrapped in "$dict", and a dictionary that has a "$dict" key itself needs the same wrapping.
    const Case cases[] = {
        {"Boolean", PropertyList(true)},
        {"integer", PropertyList(std::numeric_limits<std::int64_t>::min())},
        {"whole double", PropertyList(3.0)},
        {"double", PropertyList(0.1)},
        {"infinity", PropertyList(-std::numeric_limits<double>::infinity())},
        {"string", PropertyList("a/\"b\"")},
        {"empty data", PropertyList(Data{})},
        {"nested", PropertyList(nested)},
        {"dictionary named like a marker", PropertyList(PropertyList::Dictionary{{"$data", "AA=="}})},
        {"dictionary named like the wrapper",
         PropertyList(PropertyList::Dictionary{{"$dict", PropertyList::Dictionary{}}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = core::json::dump(core::toJson(c.value));
        EXPECT_EQ(core::propertyListFromJson(core::json::parseOrThrow(text)), c.value) << text;
    }
    // NaN is not equal to itself, so it cannot go through the comparison in the table above.
    const auto nan = core::propertyListFromJson(core::toJson(PropertyList(std::nan(""))));
    ASSERT_TRUE(nan && nan->is<double>());
    EXPECT_TRUE(std::isnan(*nan->getIf<double>()));

    // One bad element refuses the whole value: "[1,null]" gives nothing, not a list of one. "AA"
    // lacks the padding that "AA==" has, and the other markers carry a payload of the wrong type.
    for (const char* rejected : {"null", "[1,null]", R"({"$data":5})", R"({"$data":"AA"})",
                                 R"({"$double":"big"})", R"({"$dict":[]})"}) {
        SCOPED_TRACE(rejected);
        EXPECT_EQ(core::propertyListFromJson(core::json::parseOrThrow(rejected)), std::nullopt);
    }
}

TEST_F(UserDefaultsTest, ValuesAndKindsSurviveAReopen) {
    {
        // The block ends the first store, so what is read below comes from the file and not from
        // its memory.
        core::DefaultSettingsStore store(std::make_shared<UserDefaults>(file));
        store.set(SettingKeys::isAppEnabled(), false);
        store.set(SettingKeys::popupScale(), 5);
        store.set(SettingKeys::mouseHoldDuration(), 1.0);
        store.set(SettingKeys::popupTheme(), "glass");
        store.set(SettingKeys::disabledPackages(), {"a", "b"});
        store.set(SettingKeys::actionUsageRecency(), {{"x", 2}});
        store.set(SettingKeys::extensionGroupMemberOrder(), {{"g", {"m2", "m1"}}});
        store.set(SettingKeys::customActions(), Data{"{\"payload\":[]}"});
    }
    core::DefaultSettingsStore reopened(std::make_shared<UserDefaults>(file));
    // Reading by name goes past the typed keys and shows what was stored for them.
    EXPECT_EQ(reopened.rawObject("isAppEnabled"), PropertyList(false));
    EXPECT_EQ(reopened.rawObject("popupScale"), PropertyList(5));
    EXPECT_EQ(reopened.rawObject("mouseHoldDuration"), PropertyList(1.0));
    EXPECT_EQ(reopened.rawObject("customActions"), PropertyList(Data{"{\"payload\":[]}"}));
    EXPECT_EQ(reopened.get(SettingKeys::popupTheme()), "glass");
    // This key is read as a set, so the order of packages does not count; the group lists further
    // down must keep "m2" before "m1".
    EXPECT_EQ(reopened.get(SettingKeys::disabledPackages()), (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(reopened.get(SettingKeys::actionUsageRecency()), (core::IntegerMap{{"x", 2}}));
    EXPECT_EQ(reopened.get(SettingKeys::extensionGroupMemberOrder()),
              (core::StringListMap{{"g", {"m2", "m1"}}}));
    ASSERT_TRUE(reopened.metadata(SettingKeys::customActions()));
    EXPECT_EQ(reopened.metadata(SettingKeys::customActions())->version, 1);
}

TEST_F(UserDefaultsTest, FileIsPrivateJson) {
    UserDefaults defaults(file);
    defaults.set(PropertyList(Data{"hi"}), "blob");
    defaults.set(PropertyList(2.0), "number");

    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const auto parsed = core::json::parse(*core::files::readFile(file));
    ASSERT_TRUE(parsed);
    // The bytes 68 69 of "hi" are "aGk=" in Base64.
    EXPECT_EQ(parsed->at("blob"), (core::json::Json{{"$data", "aGk="}}));
    // Written as a bare 2, the number would be parsed as an integer and lose its kind.
    EXPECT_TRUE(parsed->at("number").is_number_float());

    defaults.removeObject("blob");
    // The removal has reached the file by the time the call returns, without a flush and with the
    // store still alive.
    EXPECT_FALSE(core::json::parseOrThrow(*core::files::readFile(file)).contains("blob"));
    EXPECT_EQ(fs::directory_iterator(folder)->path(), file);  // no temporary file left behind
}

TEST_F(UserDefaultsTest, ChangesOfAnotherProcessAreSeenAndKept) {
    UserDefaults defaults(file);
    defaults.set(PropertyList(1), "fromParent");
    // This read comes before the child's write, so finding the key further down shows that the
    // store noticed the changed file.
    EXPECT_EQ(defaults.object("fromChild"), std::nullopt);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit status, since an EXPECT failing there would be recorded
    // in its own copy of memory. It leaves by _exit, which skips the exit handlers and the
    // buffered output inherited from the parent.
    if (child == 0) {
        UserDefaults other(file);
        const bool sawParent = other.object("fromParent") == PropertyList(1);
        other.set(PropertyList("hello"), "fromChild");
        ::_exit(sawParent ? 0 : 1);
    }
    int status = 0;
    // Once the child has ended, its write is complete and the reads below have a fixed order after
    // it.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    EXPECT_EQ(defaults.object("fromChild"), PropertyList("hello"));
    // The store must merge this change into the current file; writing back what it knew before the
    // fork would drop "fromChild". The fresh store then checks the file and not this one's memory.
    defaults.set(PropertyList(2), "fromParent");
    UserDefaults reread(file);
    EXPECT_EQ(reread.object("fromChild"), PropertyList("hello"));
    EXPECT_EQ(reread.object("fromParent"), PropertyList(2));
}

// Reads held together look at the file once, at the first of them: another process's change
// made meanwhile shows after them, and at once on other threads. A change made among them still
// reads the file first and keeps that change.
TEST_F(UserDefaultsTest, ReadsTogetherSeeOneVersionOfTheFile) {
    UserDefaults defaults(file);
    defaults.set(PropertyList(1), "value");
    defaults.readTogether([&] {
        EXPECT_EQ(defaults.object("value"), PropertyList(1));
        UserDefaults(file).set(PropertyList(2), "value");
        // The file says 2 by now, but the first read of the block settled on the version holding
        // 1, and the whole dictionary comes from that same version.
        EXPECT_EQ(defaults.object("value"), PropertyList(1));
        EXPECT_EQ(defaults.dictionaryRepresentation().at("value"), PropertyList(1));
        std::optional<PropertyList> elsewhere;
        // The hold belongs to the calling thread: a new thread reads 2 while this one still sees
        // 1. The join makes the result ready to compare.
        std::thread([&] { elsewhere = defaults.object("value"); }).join();
        EXPECT_EQ(elsewhere, PropertyList(2));

        UserDefaults(file).set(PropertyList(3), "value");
        // A write inside the block loads the file first, so it picks up the 3 and adds its own
        // key. From then on the reads of the block show that merged version.
        defaults.set(PropertyList("mine"), "written");
        EXPECT_EQ(defaults.object("value"), PropertyList(3));
    });
    UserDefaults(file).set(PropertyList(4), "value");
    EXPECT_EQ(defaults.object("value"), PropertyList(4));
    UserDefaults reread(file);
    // Shows that the merge reached the file: the other writer's last value and this store's key
    // stand side by side.
    EXPECT_EQ(reread.object("value"), PropertyList(4));
    EXPECT_EQ(reread.object("written"), PropertyList("mine"));
}

TEST_F(UserDefaultsTest, DamagedFileIsCopiedAsideBeforeItIsOverwritten) {
    // Nested far deeper than any setting, as a stack-overflow probe.
    const std::string deep = "{\"deep\": " + std::string(20000, '[') + std::string(20000, ']') + ", \"keep\": 1}";
    const PropertyList::Dictionary keep{{"keep", PropertyList(1)}};
    struct Case {
        const char* name;
        std::string contents;
        PropertyList::Dictionary loads;
    };
    // Damage costs as little as it can: text that is no JSON object loads as an empty store, while
    // an object loses its bad entries alone. With "popupScale" null and "keep" 1, "keep" is still
    // loaded.
    const Case cases[] = {
        {"not JSON", "{\"popupScale\": 4", {}},
        {"not an object", "[1, 2]", {}},
        {"a null entry", R"({"popupScale": null, "keep": 1})", keep},
        {"invalid Base64", R"({"blob": {"$data": "%%"}, "keep": 1})", keep},
        {"nested too deep", deep, keep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        writeFile(c.contents);
        sink->errors.clear();

        UserDefaults defaults(file);
        EXPECT_EQ(defaults.dictionaryRepresentation(), c.loads);
        EXPECT_FALSE(sink->errors.empty());
        EXPECT_TRUE(setAside().empty()) << "nothing is moved until the file is written";
        EXPECT_EQ(core::files::readFile(file), c.contents);

        defaults.set(PropertyList(3), "popupScale");
        // Two writes, yet one copy is expected below: the first sets the damaged bytes aside, and
        // the second finds a sound file.
        defaults.set(PropertyList(4), "popupScale");
        auto expected = c.loads;
        expected.insert_or_assign("popupScale", PropertyList(4));
        EXPECT_EQ(UserDefaults(file).dictionaryRepresentation(), expected);
        const auto aside = setAside();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(core::files::readFile(aside[0]), c.contents);
    }

    // A second damaged file in the same second gets a copy of its own.
    writeFile("[2]");
    UserDefaults(file).set(PropertyList(5), "popupScale");
    // The last case above left its copy in the folder, so a second one makes two.
    EXPECT_EQ(setAside().size(), 2u);
}

// A file that exists but cannot be read must not be taken for an empty one: that reset every
// setting and the next write made it permanent.
TEST_F(UserDefaultsTest, UnreadableFileIsLeftAlone) {
    const std::string healthy = R"({"popupScale": 4})";
    // provoke makes the file unreadable while the store is in use, and release undoes that so the
    // same store can read it again.
    struct Case {
        const char* name;
        std::function<void()> provoke;
        std::function<void()> release;
    };
    // Declared out here because one lambda fills it and another closes what it holds.
    std::vector<int> spare;
    const Case cases[] = {
        {"no descriptor left",
         [&] {
             // The undefined-behaviour checker needs descriptors to check a type it has not
             // seen yet: show it the error and the log sink first.
             (void)core::files::readFile(folder);
             core::Log::settings().error("before the descriptors run out");
             spare = testsupport::exhaustDescriptors();
         },
         [&] {
             for (int fd : spare) ::close(fd);
         }},
        {"no permission",
         [&] {
             ::chmod(file.c_str(), 0);
             // A process with root's rights may read a file whatever its mode says, so a mode of 0
             // is not enough by itself.
             testsupport::dropFileAccessOverride();
         },
         [&] { ::chmod(file.c_str(), 0600); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        writeFile(healthy);
        // Running out of descriptors or giving up rights would harm the tests that follow, so it
        // happens in a child. Its checks are added up as a number, which the parent can compare
        // with 0.
        const int failures = testsupport::runInChild([&] {
            // Built before the failure is provoked, so the store meets it on a later read and not
            // at construction.
            UserDefaults defaults(file);
            c.provoke();
            int failed = testsupport::childCheck(defaults.object("popupScale") == std::nullopt, "unreadable");
            // With the old contents unknown, this change may not be saved: a file holding just
            // "other" would wipe out "popupScale". It is kept in memory.
            defaults.set(PropertyList(5), "other");
            failed += testsupport::childCheck(defaults.object("other") == PropertyList(5), "kept in memory");
            c.release();
            failed += testsupport::childCheck(defaults.object("popupScale") == PropertyList(4), "read again");
            return failed;
        });
        EXPECT_EQ(failures, 0);
        // Still the first bytes: neither the change made during the failure nor the read after it
        // has written anything.
        EXPECT_EQ(core::files::readFile(file), healthy);
        EXPECT_TRUE(setAside().empty());
    }
}

TEST_F(UserDefaultsTest, FolderInPlaceOfTheFileIsReportedAndLeftAlone) {
    fs::create_directories(file);
    UserDefaults defaults(file);
    EXPECT_EQ(defaults.object("popupScale"), std::nullopt);
    EXPECT_FALSE(sink->errors.empty());
    // Emptied so that the next check sees the error of the failed save and not that of the load.
    sink->errors.clear();

    defaults.set(PropertyList(2), "popupScale");
    EXPECT_FALSE(sink->errors.empty()) << "a change that cannot be saved is reported";
    // The value that could not be saved still reads back as 2 from memory.
    EXPECT_EQ(defaults.object("popupScale"), PropertyList(2));
    // The folder must also still be empty, since fs::remove below throws for one that is not.
    EXPECT_TRUE(fs::is_directory(file));

    // Once the file can be written again, the change made meanwhile is saved with the next one.
    fs::remove(file);
    // This write carries the waiting change along, so a fresh store finds both 2 and 1.
    defaults.set(PropertyList(1), "other");
    UserDefaults reread(file);
    EXPECT_EQ(reread.object("popupScale"), PropertyList(2));
    EXPECT_EQ(reread.object("other"), PropertyList(1));
}

// Kept in a dotfiles repository, the file is a link; writing must go to its target.
TEST_F(UserDefaultsTest, WritesGoThroughSymbolicLinks) {
    const auto dotfiles = testsupport::home() / "dotfiles";
    const auto target = dotfiles / "velloq.json";
    struct Case {
        const char* name;
        std::vector<std::pair<fs::path, fs::path>> links;  // link, what it points at
    };
    // A relative target counts from the folder that holds the link: the second case goes up from
    // the test's folder, and "velloq.json" in the chain is looked up in dotfiles.
    const Case cases[] = {
        {"absolute", {{file, target}}},
        {"relative", {{file, "../dotfiles/velloq.json"}}},
        {"chain", {{file, dotfiles / "middle.json"}, {dotfiles / "middle.json", "velloq.json"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::remove_all(dotfiles);
        fs::create_directories(folder);
        fs::create_directories(dotfiles);
        core::files::atomicWrite(target, R"({"keep": true})");
        // create_symlink takes the target first and the link second, the other way round from the
        // pairs.
        for (const auto& [link, to] : c.links) fs::create_symlink(to, link);

        UserDefaults defaults(file);
        defaults.set(PropertyList(6), "popupScale");
        // Renaming a new file over this path would replace the link with a regular file and leave
        // the target as it was.
        EXPECT_TRUE(fs::is_symlink(file));
        const auto stored = core::json::parse(*core::files::readFile(target));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->at("popupScale"), 6);
        EXPECT_EQ(stored->at("keep"), true);
        // The target plus any middle link: one entry for the first two cases, two for the chain. A
        // temporary left beside the target would make it one more.
        EXPECT_EQ(std::distance(fs::directory_iterator(dotfiles), {}), std::ptrdiff_t(c.links.size()));
    }
}

TEST_F(UserDefaultsTest, PrivateFoldersAreTightenedOrRefused) {
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::all);
    // The folder belongs to the user running the test, so the write brings its mode from 0777 down
    // to 0700 and goes on.
    UserDefaults(file).set(PropertyList(1), "popupScale");
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const auto temporary = fs::path(std::getenv("XDG_RUNTIME_DIR")) / "velloq";
    fs::create_directories(temporary);
    fs::permissions(temporary, fs::perms::all);
    EXPECT_EQ(core::files::userTemporaryDirectory(), temporary);
    ASSERT_EQ(::stat(temporary.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The checks above have run by now; GTEST_SKIP returns here and marks the test as skipped.
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    const auto foreign = testsupport::home() / "foreign";
    fs::create_directories(foreign);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    sink->errors.clear();
    // Root could write here, yet the store refuses a folder owned by someone else: no file appears
    // and the error is logged. ensurePrivateDirectory reports the same refusal by throwing.
    UserDefaults(foreign / "defaults.json").set(PropertyList(1), "popupScale");
    EXPECT_FALSE(fs::exists(foreign / "defaults.json"));
    EXPECT_FALSE(sink->errors.empty());
    EXPECT_THROW(core::files::ensurePrivateDirectory(foreign), core::Error);
}

TEST_F(UserDefaultsTest, TemporariesOfInterruptedWritesAreRemovedAtStartUp) {
    fs::create_directories(folder);
    // Names to be removed have a leading dot, this file's name and eight hex digits after "tmp-".
    // Each name in the second list breaks one of these: no hex digits, another file's name, no
    // leading dot.
    const char* ours[] = {".defaults.json.tmp-0123ABCD", ".defaults.json.tmp-FFFFFFFF"};
    const char* others[] = {".defaults.json.tmp-notours", ".other.json.tmp-0123ABCD", "defaults.json.tmp-0123ABCD"};
    for (const char* name : ours) core::files::atomicWrite(folder / name, "{}");
    for (const char* name : others) core::files::atomicWrite(folder / name, "{}");
    // Construction alone does the removal; nothing is read or set before the checks.
    UserDefaults defaults(file);
    for (const char* name : ours) EXPECT_FALSE(fs::exists(folder / name)) << name;
    for (const char* name : others) EXPECT_TRUE(fs::exists(folder / name)) << name;
}

TEST_F(UserDefaultsTest, EmptyOrMissingFileIsAnEmptyStore) {
    UserDefaults missing(file);
    EXPECT_TRUE(missing.dictionaryRepresentation().empty());
    writeFile("");
    UserDefaults empty(file);
    EXPECT_TRUE(empty.dictionaryRepresentation().empty());
    EXPECT_TRUE(setAside().empty());

    // Deleting the file while running clears what was read from it.
    empty.set(PropertyList(1), "a");
    fs::remove(file);
    EXPECT_EQ(empty.object("a"), std::nullopt);
}

// What a reporting process's loads record is read back, kept over another process's change of
// the file, and never written: no file and no folder appear, an existing file keeps its bytes.
TEST_F(UserDefaultsTest, ChangesKeptInMemoryAreReadButNeverWritten) {
    for (const bool fileExists : {false, true}) {
        SCOPED_TRACE(fileExists ? "file" : "no folder");
        fs::remove_all(folder);
        const std::string stored = R"({"stored": 1})";
        if (fileExists) writeFile(stored);
        UserDefaults defaults(file);
        // Has to come before the first change, since set and removeObject otherwise write to the
        // file at once.
        defaults.keepChangesInMemory();
        defaults.set(PropertyList(2), "noted");
        // The key stays in the file, so the removal itself must be remembered to hide it from
        // later reads.
        defaults.removeObject("stored");
        EXPECT_EQ(defaults.object("noted"), PropertyList(2));
        EXPECT_EQ(defaults.object("stored"), std::nullopt);
        if (!fileExists) {
            EXPECT_FALSE(fs::exists(folder));
            continue;
        }
        EXPECT_EQ(core::files::readFile(file), stored);

        // The file now holds "stored" and "other". Reads take 3 from it, then lay this store's own
        // changes over it: "noted" is 2 and "stored" stays hidden.
        UserDefaults(file).set(PropertyList(3), "other");
        EXPECT_EQ(defaults.object("other"), PropertyList(3));
        EXPECT_EQ(defaults.object("noted"), PropertyList(2));
        EXPECT_EQ(defaults.object("stored"), std::nullopt);
        EXPECT_EQ(UserDefaults(file).object("noted"), std::nullopt);
    }
    // Changes held back on purpose must not be reported as failed saves.
    EXPECT_TRUE(sink->errors.empty());
}

TEST(StandardUserDefaultsTest, SharedStoreWritesTheConfigFile) {
    const auto expected = core::files::configHome() / "QuorinAction" / "defaults.json";
    EXPECT_EQ(UserDefaults::standardFile(), expected);
    // This is the one store shared by the whole process, so the value stays set for the tests
    // after this one. The new store on the next line shows that it reached the expected file.
    core::DefaultSettingsStore::shared().set(SettingKeys::hasCompletedOnboarding(), true);
    EXPECT_EQ(UserDefaults(expected).object("hasCompletedOnboarding"), PropertyList(true));
}
