/*
 * Checks dictionary lookup from the index parser up to LocalDictionary, using small dictd
 * databases that the tests write themselves. A lookup goes through the databases in a fixed order;
 * in each, the index turns a word into offsets and lengths, and the body reads those ranges from a
 * plain or dictzip file. The fixture writes a system and a user folder for each test, which the
 * tests then extend, damage or replace while a dictionary has them open. The index tests compare
 * lookups with known entries or a full scan, and the last test uses the installed databases where
 * present.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AppTests/Dictionary/Support/DictdFixture.hpp"
#include "Core/System/Error.hpp"
#include "Core/System/Text.hpp"
#include "QuorinAction/Dictionary/DictdDatabase.hpp"
#include "QuorinAction/Dictionary/DictdIndex.hpp"
#include "QuorinAction/Dictionary/DictionaryBody.hpp"
#include "QuorinAction/Dictionary/LocalDictionary.hpp"
#include "Support/TestEnvironment.hpp"

namespace app {
namespace {

namespace fs = std::filesystem;
using dictionarytest::Definition;
using dictionarytest::dictdNumber;
using dictionarytest::writeDatabase;

// Runs the body and returns the description of the core::Error it throws. Other exceptions pass
// through and fail the test; when nothing is thrown, the placeholder makes the callers' text
// searches fail with a readable message.
std::string errorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const core::Error& error) {
        return error.description();
    }
    return "(no error)";
}

// Two folders that both define "serendipity" with different texts, so an answer shows which
// database gave it. The system's database is written compressed and the user's plain, so both
// forms of body are read.
class LocalDictionaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The system's folder before the user's, as on the machine.
        writeDatabase(system, "wn",
                      {{"serendipity", "serendipity\n    n 1: good luck in making unexpected discoveries\n"},
                       {"polish", "polish\n    v 1: make shiny\n"},
                       {"Polish", "Polish\n    adj 1: of or relating to Poland\n"},
                       {"éclair", "éclair\n    n 1: oblong cream puff\n"}},
                      true);
        writeDatabase(user, "alpha",
                      {{"serendipity", "from the user's own dictionary\n"},
                       {"zeugma", "zeugma\n    n 1: a figure of speech\n"},
                       {"Zeugma", "Zeugma \\Zeug\"ma\\, n. A figure.\n"}},
                      false);
    }

    // A folder of each test's own: the tests of one run share the home folder.
    const fs::path root = testsupport::home() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Both folders are built from root, so root has to be declared before them.
    const fs::path system = root / "dictd";
    const fs::path user = root / "dictionaries";
};

TEST_F(LocalDictionaryTest, TheFirstDatabaseThatHasTheWordAnswersExactMatchesBeforeFoldedOnes) {
    LocalDictionary dictionary({system, user});
    dictionary.preload();
    struct Case {
        const char* name;
        const char* word;
        std::optional<std::string> definition;
    };
    // The word is trimmed, then each database is tried for an exact match and after that for a
    // folded one. "Polish" is exact and gives one entry, while "POLISH" is not and gives both,
    // joined by a blank line in index order. "SERENDIPITY" is answered by the folded match in the
    // first database, although the second has the word too. The decomposed "e" plus U+0301 must
    // match the single character U+00E9, so comparing bytes would not do.
    const Case cases[] = {
        {"exact, in the first database", "serendipity", "serendipity\n    n 1: good luck in making unexpected discoveries"},
        {"after case folding", "SERENDIPITY", "serendipity\n    n 1: good luck in making unexpected discoveries"},
        {"white space around the word is not part of it", "  serendipity\n", "serendipity\n    n 1: good luck in making unexpected discoveries"},
        {"the exact head word of two that differ in case", "Polish", "Polish\n    adj 1: of or relating to Poland"},
        {"both when neither is exact", "POLISH", "polish\n    v 1: make shiny\n\nPolish\n    adj 1: of or relating to Poland"},
        {"folded beyond ASCII", "ÉCLAIR", "éclair\n    n 1: oblong cream puff"},
        {"decomposed input", "e\u0301clair", "éclair\n    n 1: oblong cream puff"},
        {"only in the user's database", "zeugma", "zeugma\n    n 1: a figure of speech"},
        {"in no database", "quixotic", std::nullopt},
        {"dictd's own entries are no words", "00-database-short", std::nullopt},
        {"blank", " ", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dictionary.define(c.word), c.definition);
    }
    // Both were opened, in the order in which they are asked.
    EXPECT_EQ(dictionary.openDatabaseNames(), (std::vector<std::string>{"wn", "alpha"}));
}

TEST_F(LocalDictionaryTest, DatabasesAreAskedInTheirFixedOrder) {
    // Written in an order unlike the expected one, so the order in which files were created cannot
    // pass for the right one.
    for (const auto* name : {"jargon", "freedict-eng-spa", "gcide", "freedict-deu-eng"}) {
        writeDatabase(system, name, {{"word", std::string(name) + "\n"}}, false);
    }
    writeDatabase(user, "gcide", {{"word", "the user's copy\n"}}, false);
    // An index without its text is no database.
    std::ofstream(system / "orphan.index") << "word\tA\tB\n";
    std::vector<std::string> names;
    for (const auto& source : LocalDictionary::findDatabases({system, user})) names.push_back(source.name);
    // The name's rank counts before the folder: both copies of gcide lead, the system's first,
    // then wn. Among the rest the folder counts before the alphabet, so "alpha" from the second
    // folder comes after "jargon". The orphan index is absent.
    EXPECT_EQ(names, (std::vector<std::string>{"gcide", "gcide", "wn", "freedict-deu-eng", "freedict-eng-spa", "jargon",
                                               "alpha"}));
    LocalDictionary dictionary({system, user});
    EXPECT_EQ(dictionary.define("word"), "gcide");
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_EQ(LocalDictionary::findDatabases({root / "missing"}).size(), 0u);
}

TEST_F(LocalDictionaryTest, ADefinitionAcrossADictzipChunkBoundaryReadsWhole) {
    // dictzip cuts its text into chunks of about 58 KB: a long definition placed just before the
    // first boundary spans two chunks, one after the filler spans the second and third.
    std::string longText;
    // At 70000 bytes or more the text is longer than one chunk, so it crosses a boundary wherever
    // it is placed.
    for (int i = 0; longText.size() < 70000; ++i) longText += "sense " + std::to_string(i) + ": a long definition\n";
    // The fixture returns the uncompressed text, which serves below as the reference for reads
    // from the compressed file.
    const auto body = writeDatabase(system, "gcide", {{"Boundary", longText}, {"Second", longText}}, true, 50000);
    LocalDictionary dictionary({system});
    EXPECT_EQ(dictionary.define("boundary"), core::text::trim(longText));
    EXPECT_EQ(dictionary.define("second"), core::text::trim(longText));

    // Any range of the compressed text is the same bytes as in the plain one.
    const DictionaryBody compressed(system / "gcide.dict.dz");
    ASSERT_EQ(compressed.size(), body.size());
    // Reads of 9000 bytes at steps of 4099 overlap, so the whole text is covered and some reads
    // straddle a chunk boundary. Near the end the length is cut to what is left: with 3000 bytes
    // remaining, 3000 are asked for.
    for (std::size_t offset = 0; offset < body.size(); offset += 4099) {
        const auto length = std::min<std::size_t>(9000, body.size() - offset);
        ASSERT_EQ(compressed.read(offset, length), body.substr(offset, length)) << "at " << offset;
    }
    // The end itself is a valid offset for an empty read; in the next check two bytes remain and
    // three are asked for, so the read is refused.
    EXPECT_EQ(compressed.read(body.size(), 0), "");
    EXPECT_NE(errorOf([&] { compressed.read(body.size() - 2, 3); }).find("past the end"), std::string::npos);
}

TEST_F(LocalDictionaryTest, ADamagedIndexIsRefusedWithTheLineAndTheNextDatabaseAnswers) {
    struct Case {
        const char* name;
        std::string line;
        const char* reason;
    };
    // In the last case each '/' is the digit 63, worth six bits: twelve of them make 72 bits, more
    // than a 64-bit number holds.
    const Case cases[] = {
        {"two fields", "word\tAB\n", "does not have a word, an offset and a length"},
        {"no tab at all", "word AB C\n", "does not have a word, an offset and a length"},
        {"an empty word", "\tAB\tC\n", "its word is empty"},
        {"a digit outside dictd's Base64", "word\tA*B\tC\n", "not a dictd number"},
        {"an empty length", "word\tAB\t\n", "not a dictd number"},
        {"a number past 64 bits", "word\t" + std::string(12, '/') + "\tC\n", "not a dictd number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A valid first line precedes the damaged one, so the reported line number must be 2; an
        // error that did not count lines would be noticed.
        const auto error = errorOf([&] { DictdIndex::parse("first\tA\tB\n" + c.line, "fixture"); });
        EXPECT_NE(error.find("The dictionary index fixture is damaged at line 2: "), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }

    // An entry past the end of the text is refused when the database opens.
    std::ofstream(system / "wn.index", std::ios::app) << "beyond\t" << dictdNumber(1 << 20) << "\tB\n";
    // The added line is well formed, so the fault shows when open compares the entry with the size
    // of the text: its offset is 1048576, far beyond this small body.
    EXPECT_NE(errorOf([&] { DictdDatabase::open("wn", system / "wn.index", system / "wn.dict.dz"); })
                  .find("The dictionary index wn is damaged: its entries lie past the end of wn.dict.dz"),
              std::string::npos);
    // The refusal is confined to wn: the lookup moves on to the user's database, and wn is missing
    // from the list of open ones.
    LocalDictionary dictionary({system, user});
    EXPECT_EQ(dictionary.define("serendipity"), "from the user's own dictionary");
    EXPECT_EQ(dictionary.openDatabaseNames(), (std::vector<std::string>{"alpha"}));
}

TEST_F(LocalDictionaryTest, ADamagedDictzipFileIsRefused) {
    const auto file = system / "wn.dict.dz";
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        // The empty braces are the end-of-stream iterator, so the whole file is read.
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    // Byte 3 of a gzip header holds its flags. Clearing them all also clears the one that
    // announces the extra field, where dictzip keeps its chunk table.
    std::string noTable = bytes;
    noTable[3] = 0;  // no extra field, so no chunk table: a plain gzip file
    // The file cut in half still has its header and table, so the fault is found by comparing the
    // chunk lengths with the size of the file.
    const Case cases[] = {
        {"not gzip", "plain text, not compressed at all", "it is no gzip file"},
        {"plain gzip", noTable, "it has no dictzip chunk table"},
        {"cut short", bytes.substr(0, bytes.size() / 2), "its chunks run past the end of the file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary stream closes at the end of this statement, so the bytes are on file
        // before the body opens it. Truncating keeps a longer earlier case from leaving its tail
        // behind.
        std::ofstream(system / "damaged.dict.dz", std::ios::binary | std::ios::trunc) << c.bytes;
        const auto error = errorOf([&] { DictionaryBody body(system / "damaged.dict.dz"); });
        EXPECT_NE(error.find("The dictionary file damaged.dict.dz is damaged: "), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // A chunk whose compressed bytes are spoilt fails the read, not the process.
    std::string spoilt = bytes;
    // Overwrites 32 bytes, from 40 to 8 before the end. The last eight are gzip's trailer and stay
    // as they were, as do the header and the file's size, so only compressed data is spoilt.
    for (std::size_t i = spoilt.size() - 40; i < spoilt.size() - 8; ++i) spoilt[i] = static_cast<char>(0xFF);
    std::ofstream(system / "damaged.dict.dz", std::ios::binary | std::ios::trunc) << spoilt;
    // Opened outside errorOf on purpose: opening must succeed here, and the error must come from
    // the read.
    const DictionaryBody body(system / "damaged.dict.dz");
    EXPECT_NE(errorOf([&] { body.read(0, body.size()); }).find("a chunk could not be decompressed"), std::string::npos);
}

TEST_F(LocalDictionaryTest, LookupsFromManyThreadsDuringThePreloadAllAnswer) {
    LocalDictionary dictionary({system, user});
    dictionary.preload();
    // Sized before the threads start, so each writes an element of its own and the vector never
    // moves under them.
    std::vector<std::optional<std::string>> answers(8);
    {
        // The threads are joined when this block ends, so the answers are complete before they are
        // compared.
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < answers.size(); ++i) {
            // The index is captured by value because the loop goes on changing it while the thread
            // runs. Odd threads ask for a word of the second database, even ones for a folded
            // match in the first.
            threads.emplace_back([&, i] { answers[i] = dictionary.define(i % 2 ? "zeugma" : "Serendipity"); });
        }
    }
    for (std::size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i], i % 2 ? "zeugma\n    n 1: a figure of speech"
                                    : "serendipity\n    n 1: good luck in making unexpected discoveries");
    }
}

TEST_F(LocalDictionaryTest, AnIndexChangedAfterItWasReadIsReadSafely) {
    LocalDictionary dictionary({system, user});
    // This first lookup makes the dictionary open and read the index, which the steps below then
    // change on disk.
    ASSERT_EQ(dictionary.define("polish"), "polish\n    v 1: make shiny");
    // Replaced by a new file (as a package upgrade does): the open one still answers.
    fs::rename(system / "wn.index", root / "old.index");
    // The new file under the old name has no "polish", so the next answer can only come from the
    // index already open.
    std::ofstream(system / "wn.index") << "unrelated\tA\tB\n";
    EXPECT_EQ(dictionary.define("polish"), "polish\n    v 1: make shiny");
    // Cut short where it lies: lookups find nothing there rather than read past its end.
    fs::resize_file(root / "old.index", 0);
    // The renamed file is the one the dictionary still holds, so emptying it takes wn's entries
    // away. The user's database has no "polish", hence no answer, but it does have "serendipity".
    EXPECT_EQ(dictionary.define("polish"), std::nullopt);
    EXPECT_EQ(dictionary.define("serendipity"), "from the user's own dictionary");
}

// Where lines start is kept packed in blocks: lines out of order, of very different lengths and
// more than fill a block are all found again, through the file as through memory.
TEST(DictdIndexTest, EveryEntryOfALargeShuffledIndexIsFound) {
    std::vector<std::string> words;
    // 7919 and 1000 share no factor, so the remainders run through 0 to 999 once each in a
    // scattered order: 0, 919, 838 and so on. The words are therefore distinct.
    for (int i = 0; i < 1000; ++i) words.push_back("w" + std::to_string((i * 7919) % 1000));
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Every tenth line carries a long original spelling: a jump of kilobytes between starts.
        const std::string original = i % 10 == 3 ? "\t" + words[i] + std::string(5000 + i, 'x') : "";
        text += words[i] + "\t" + dictdNumber(i * 100) + "\t" + dictdNumber(i + 1) + (original.empty() ? "" : original) + "\n";
    }
    const auto file = testsupport::home() / "shuffled.index";
    std::ofstream(file) << text;
    const DictdIndex indexes[] = {DictdIndex::parse(text, "shuffled"), DictdIndex::read(file, "shuffled")};
    for (const auto& index : indexes) {
        ASSERT_EQ(index.size(), words.size());
        for (std::size_t i = 0; i < words.size(); ++i) {
            // Exactly one entry is expected, since no word occurs twice.
            const std::vector<DictdIndex::Entry> expected{{i * 100, i + 1}};
            EXPECT_EQ(index.find(words[i]), expected) << words[i];
        }
        // "w1000" begins with the existing word "w100", so a lookup that accepted a prefix would
        // be caught; "a" sorts before all the words.
        EXPECT_TRUE(index.find("w1000").empty());
        EXPECT_TRUE(index.find("a").empty());
    }
}

// Lines in the file's order are found through blocks of the file, the others ("strays") through
// a list of their own: every entry of an index whose lines stray at and across block edges is
// found, as a scan of the whole file finds it, in the file's order.
TEST(DictdIndexTest, LookupsFindWhatAScanOfTheFileFinds) {
    // The cases are laid out in multiples of the real block size, so they stay on block edges if
    // that constant changes.
    constexpr auto block = DictdIndex::blockEntries;
    // Builds words from the prefix and two letters that count up in base 26: 0 gives "aa", 27
    // gives "bb". They ascend and are distinct up to 676 words; beyond that the letters start
    // again at "aa".
    const auto sorted = [](std::size_t count, const std::string& prefix) {
        std::vector<std::string> words;
        for (std::size_t i = 0; i < count; ++i) words.push_back(prefix + std::string(1, char('a' + i / 26 % 26)) + char('a' + i % 26));
        return words;
    };
    // Works on its own copy of the list and replaces the words at the given positions, which must
    // lie within it.
    const auto with = [](std::vector<std::string> words, const std::vector<std::pair<std::size_t, std::string>>& changes) {
        for (const auto& [at, word] : changes) words[at] = word;
        return words;
    };
    auto reversed = sorted(3 * block, "m");
    std::reverse(reversed.begin(), reversed.end());
    // A word whose lines run on past a block's edge, then through blocks of strays alone.
    auto runOn = sorted(3 * block + 10, "c");
    // Six lines, three on each side of the first block's edge, alternate between "run" and "Run",
    // so exact and folded lookups give different sets.
    for (std::size_t i = block - 3; i < block + 3; ++i) runOn[i] = i % 2 ? "run" : "Run";
    // "c" followed by digits sorts below "run", so these lines are all out of order and fill the
    // file up to the end of the third block.
    for (std::size_t i = block + 3; i < 3 * block; ++i) runOn[i] = "c" + std::to_string(i);
    // One more "run" after the strays: a lookup that stopped at the end of the first group would
    // miss it.
    runOn[3 * block] = "run";
    struct Case {
        const char* name;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"in order", sorted(3 * block + 5, "m")},
        {"strays at a block's first and last lines",
         with(sorted(3 * block, "m"), {{block - 1, "a1"}, {block, "a2"}, {2 * block - 1, "mab"}, {2 * block, "mab"}})},
        {"a key found both in order and astray",
         with(sorted(2 * block, "m"), {{10, "Polish"}, {11, "polish"}, {12, "ma"}, {block + 1, "polish"}, {block + 2, "Polish"}})},
        {"strays equal to the greatest key before a block",
         with(sorted(2 * block, "m"), {{block + 2, sorted(block, "m").back()}, {block + 3, "M" + sorted(block, "m").back().substr(1)}})},
        {"a word run on past a block's edge and through strays", runOn},
        {"an early line above all that follow", with(sorted(3 * block, "m"), {{1, "zz"}})},
        {"every line but the first out of order", reversed},
        {"a single line", {"only"}},
    };
    // Words before, between and after the keys, such as "maaa" between "maa" and "mab", and "m",
    // which is just a prefix. They are checked against the scan too, so the test does not depend
    // on their being absent from each case.
    const std::vector<std::string> absent = {"", "a", "m", "maaa", "mzz", "zzz", "zzzz"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "00-database-short\tA\tB\n";
        // Line i gets offset i * 10 and length i + 1, so an entry tells which line it came from,
        // even where a word is repeated.
        for (std::size_t i = 0; i < c.words.size(); ++i) text += c.words[i] + "\t" + dictdNumber(i * 10) + "\t" + dictdNumber(i + 1) + "\n";
        const auto file = testsupport::home() / "strays.index";
        std::ofstream(file, std::ios::trunc) << text;
        const auto lower = [](std::string word) {
            // The cast is needed because tolower is undefined for negative values, which a plain
            // char may hold.
            for (auto& letter : word) letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
            return word;
        };
        // What a scan finds: the lines written as asked, else those equal ignoring case.
        const auto scanned = [&](const std::string& word) {
            // Both lists are filled in file order, which the comparison below also checks. Folded
            // holds the exact matches too, but is used only when there are none.
            std::vector<DictdIndex::Entry> exact, folded;
            for (std::size_t i = 0; i < c.words.size(); ++i) {
                if (c.words[i] == word) exact.push_back({i * 10, i + 1});
                if (lower(c.words[i]) == lower(word)) folded.push_back({i * 10, i + 1});
            }
            return exact.empty() ? folded : exact;
        };
        std::vector<std::string> asked = c.words;
        asked.insert(asked.end(), absent.begin(), absent.end());
        // Adds a variant of each word: one with capitals is asked in lower case, and one already
        // in lower case gets a "Z" appended, so "maa" becomes "maaZ", close to a real key without
        // being it.
        for (const auto& word : c.words) asked.push_back(lower(word) == word ? word + "Z" : lower(word));
        const DictdIndex indexes[] = {DictdIndex::parse(text, "strays"), DictdIndex::read(file, "strays")};
        for (const auto& index : indexes) {
            // The "00-database-short" line is in the text but is not counted as an entry.
            ASSERT_EQ(index.size(), c.words.size());
            for (const auto& word : asked) ASSERT_EQ(index.find(word), scanned(word)) << word;
        }
        // Cut short in the middle of a line: what is still found is right, nothing is made up
        // from half a line.
        const auto cutLine = text.find(c.words[c.words.size() * 2 / 3] + "\t" + dictdNumber(c.words.size() * 2 / 3 * 10) + "\t");
        // Ends the file one byte before the newline of a line about two thirds down, which removes
        // the last digit of its length. A length of two digits would keep its first and still look
        // like a number, so the missing newline has to give the line away.
        fs::resize_file(file, text.find('\n', cutLine) - 1);
        for (const auto& word : asked) {
            // Only the index read from the file is asked, as the cut cannot affect the one parsed
            // from memory. It may return fewer entries than the scan, but none that the scan
            // lacks.
            for (const auto& entry : indexes[1].find(word)) {
                const auto expected = scanned(word);
                EXPECT_NE(std::find(expected.begin(), expected.end(), entry), expected.end()) << word;
            }
        }
    }
    // No text, blank lines alone, and dictd's own entries in both spellings, with and without
    // hyphens, all make an empty index that can still be searched.
    for (const std::string text : {"", "\n\n", "00-database-short\tA\tB\n00databaseurl\tB\tC\n"}) {
        const auto index = DictdIndex::parse(text, "empty");
        EXPECT_EQ(index.size(), 0u);
        EXPECT_TRUE(index.find("anything").empty());
        EXPECT_TRUE(index.find("").empty());
    }
}

// The databases Debian installs (scripts/install-deps.sh installs dict-wn and dict-gcide).
TEST(InstalledDictionaryTest, WordNetDefinesSerendipityAndGCIDEHouse) {
    if (!fs::exists("/usr/share/dictd/wn.index") || !fs::exists("/usr/share/dictd/gcide.index")) {
        GTEST_SKIP() << "dict-wn and dict-gcide are not installed (scripts/install-deps.sh installs them)";
    }
    LocalDictionary dictionary({"/usr/share/dictd"});
    const auto serendipity = dictionary.define("Serendipity");
    ASSERT_TRUE(serendipity);
    // GCIDE is asked before WordNet, so this text appears only where GCIDE has no match for the
    // word. The capital in the request is folded; the answer keeps the head word's own spelling.
    EXPECT_TRUE(serendipity->starts_with("serendipity\n")) << *serendipity;
    EXPECT_NE(serendipity->find("good luck in making unexpected and fortunate discoveries"), std::string::npos);
    // GCIDE comes first and writes its head words capitalised.
    const auto house = dictionary.define("house");
    ASSERT_TRUE(house);
    // The message is cut to 80 characters, since a whole entry would swamp the test's output.
    EXPECT_TRUE(house->starts_with("House \\House\\")) << house->substr(0, 80);
    EXPECT_EQ(dictionary.define("xqzvbnonword"), std::nullopt);
}

}  // namespace
}  // namespace app
