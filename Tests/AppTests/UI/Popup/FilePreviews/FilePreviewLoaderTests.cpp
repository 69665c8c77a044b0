/*
 * Checks how file previews are read, decoded and delivered. The text reader and the loader are
 * called directly on files written to a test folder, and the results are compared by size, type
 * text and failure. The last two tests go through FilePreviewLoad, which hands the work to a
 * launcher and the result to the main queue. There a test must first run the launcher and then
 * drain the queue before its callback is reached. Broken, missing or oversized input is expected
 * to give an empty result.
 */
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <QImage>
#include <QThreadPool>

#include "AppTests/Support/QtApplication.hpp"
#include "AppTests/UI/Popup/FilePreviews/FilePreviewSupport.hpp"
#include "QuorinAction/UI/Popup/FilePreviews/FilePreviewLoad.hpp"
#include "QuorinAction/UI/Popup/FilePreviews/FilePreviewLoader.hpp"
#include "QuorinAction/UI/Popup/FilePreviews/TextFilePreview.hpp"
#include "Support/ManualWorkerLauncher.hpp"
#include "Support/TestEnvironment.hpp"

namespace {

using app::FilePreviewLoader;
using app::TextFilePreview;
using core::FileOutputKind;
namespace fs = std::filesystem;

// Gives each test its own folder under an isolated home, with the Qt application set up before any
// Qt decoding.
class FilePreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::qtApplication();
        folder_ = home_.root() / "files";
        fs::create_directories(folder_);
    }
    fs::path file(const std::string& name) const { return folder_ / name; }

    testsupport::IsolatedHome home_;
    fs::path folder_;
};

// `kept` is the length left after trimming. A character that lacks its last bytes goes as a whole:
// "a" with two of the three bytes of "€" keeps 1 byte, while the complete character keeps all 4.
TEST(TextFilePreview, IncompleteTailsAreDroppedOnlyWhenIncomplete) {
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t kept;
    };
    const std::string e = "\xC3\xA9";            // é, two bytes
    const std::string euro = "\xE2\x82\xAC";     // €, three bytes
    const std::string face = "\xF0\x9F\x98\x80";  // 😀, four bytes
    const Case cases[] = {
        {"empty", "", 0},
        {"ascii", "abc", 3},
        {"complete two-byte", "a" + e, 3},
        {"half of a two-byte", "a" + e.substr(0, 1), 1},
        {"complete three-byte", "a" + euro, 4},
        {"two thirds of a three-byte", "a" + euro.substr(0, 2), 1},
        {"one third of a three-byte", "a" + euro.substr(0, 1), 1},
        {"complete four-byte", "a" + face, 5},
        {"three quarters of a four-byte", "a" + face.substr(0, 3), 1},
        // Invalid bytes are left for decoding to refuse.
        {"stray continuation", "a\x80", 2},
        {"invalid lead", "a\xFF", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextFilePreview::withoutIncompleteTail(c.bytes).size(), c.kept);
    }
}

TEST_F(FilePreviewTest, TextFilesAreReadUpToTheLimitAndCutBetweenCharacters) {
    const auto limit = TextFilePreview::maxBytes;
    // `textBytes` counts bytes, not characters. An empty file is a success with 0 bytes, which is
    // different from a failure with no text.
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::size_t> textBytes;  // none: failed
        bool truncated;
    };
    // The tail is trimmed only when the limit cut the file. With limit - 1 letters before it, "é"
    // loses its second byte to the cut, so its first byte goes too and 99,999 remain; with limit -
    // 2 it just fits. A file that ends by itself in the middle of a character is not trimmed, and
    // decoding refuses it.
    const Case cases[] = {
        {"exactly the limit", std::string(limit, 'a'), limit, false},
        {"one byte over", std::string(limit + 1, 'a'), limit, true},
        // "é" straddles the cut: its first byte is the 100,000th.
        {"cut inside a character", std::string(limit - 1, 'a') + "\xC3\xA9" + "tail", limit - 1, true},
        {"cut after a character", std::string(limit - 2, 'a') + "\xC3\xA9" + "tail", limit, true},
        {"empty file", "", 0, false},
        {"not UTF-8", "caf\xE9", std::nullopt, false},
        {"ends inside a character without a cut", "caf\xC3", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = file("preview.txt");
        testsupport::writeBytes(path, c.bytes);
        const auto preview = TextFilePreview::read(path);
        EXPECT_EQ(preview.failed, !c.textBytes);
        EXPECT_EQ(preview.truncated, c.truncated);
        // An assertion, because the size check below dereferences the text.
        ASSERT_EQ(preview.text.has_value(), c.textBytes.has_value());
        if (c.textBytes) {
            EXPECT_EQ(preview.text->size(), *c.textBytes);
        }
    }
}

TEST_F(FilePreviewTest, OnlyRegularFilesAreRead) {
    const auto fifo = file("pipe.txt");
    // Opening a pipe for reading normally blocks until a writer appears, so a reader that did not
    // guard against this would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A pipe nobody writes to must not hold the reader.
    EXPECT_TRUE(TextFilePreview::read(fifo).failed);
    EXPECT_TRUE(TextFilePreview::read(folder_).failed);
    EXPECT_TRUE(TextFilePreview::read(file("missing.txt")).failed);
}

TEST_F(FilePreviewTest, ImagesAreDecodedWithinTheBoundAndKeepTheirOwnSize) {
    testsupport::writePng(file("small.png"), 100, 100);
    testsupport::writePng(file("wide.png"), 3000, 1500);
    testsupport::writeBytes(file("broken.png"), "not an image at all");
    testsupport::writeBytes(file("empty.png"), "");

    const auto small = FilePreviewLoader::load(file("small.png"), FileOutputKind::image);
    ASSERT_FALSE(small.image.isNull());
    // An image already within the bound is not enlarged.
    EXPECT_EQ(small.image.size(), QSize(100, 100));
    EXPECT_EQ(small.imageSize, QSize(100, 100));
    EXPECT_FALSE(small.sizeText.isEmpty());
    EXPECT_EQ(small.iconName, QStringLiteral("image-png"));

    const auto wide = FilePreviewLoader::load(file("wide.png"), FileOutputKind::image);
    ASSERT_FALSE(wide.image.isNull());
    // 3000 by 1500 is scaled by 0.32 to 960 by 480, which keeps the proportions. imageSize still
    // reports the file's own dimensions, not those of the scaled copy.
    EXPECT_EQ(wide.image.size(), QSize(960, 480));
    EXPECT_EQ(wide.imageSize, QSize(3000, 1500));

    EXPECT_TRUE(FilePreviewLoader::load(file("broken.png"), FileOutputKind::image).image.isNull());
    EXPECT_TRUE(FilePreviewLoader::load(file("empty.png"), FileOutputKind::image).image.isNull());
    EXPECT_TRUE(FilePreviewLoader::load(file("missing.png"), FileOutputKind::image).image.isNull());

    // Over the file-size cap nothing is decoded: the generic body shows.
    FilePreviewLoader::Limits tight;
    // A PNG's signature and header alone take more than 10 bytes, so the same file that decoded
    // above is now over the cap.
    tight.maxImageFileBytes = 10;
    EXPECT_TRUE(FilePreviewLoader::load(file("small.png"), FileOutputKind::image, tight).image.isNull());
}

TEST_F(FilePreviewTest, APDFsFirstPageIsRenderedWithinTheBound) {
    testsupport::writePdf(file("letter.pdf"), QSizeF(612, 792));
    testsupport::writeBytes(file("broken.pdf"), "%PDF-1.4 nothing else");

    FilePreviewLoader::Limits limits;
    // The height is the limiting side: 792 points become 400 pixels, a factor of about 0.505, and
    // 612 become about 309. The checks allow a pixel for rounding, and the lower bound of 390
    // makes sure the page really fills the bound.
    limits.maxPixels = QSize(400, 400);
    const auto letter = FilePreviewLoader::load(file("letter.pdf"), FileOutputKind::pdf, limits);
    ASSERT_TRUE(letter.pageSize.has_value());
    EXPECT_NEAR(letter.pageSize->width(), 612, 1);
    EXPECT_NEAR(letter.pageSize->height(), 792, 1);
    ASSERT_FALSE(letter.pageImage.isNull());
    EXPECT_LE(letter.pageImage.width(), 401);
    EXPECT_LE(letter.pageImage.height(), 401);
    EXPECT_GE(letter.pageImage.height(), 390);

    const auto broken = FilePreviewLoader::load(file("broken.pdf"), FileOutputKind::pdf);
    // A file that only begins like a PDF yields neither a page size nor an image.
    EXPECT_FALSE(broken.pageSize.has_value());
    EXPECT_TRUE(broken.pageImage.isNull());
}

TEST_F(FilePreviewTest, TypeTextsFallBackToTheExtension) {
    // The length is passed explicitly because the fourth byte is zero; without it the string would
    // end after three bytes.
    const std::string binary("\x01\x02\x03\x00\xFF\xFE", 6);
    testsupport::writeBytes(file("data.zzq"), binary);
    testsupport::writeBytes(file("data"), binary);
    testsupport::writePng(file("shot.png"), 4, 4);
    // An extension with no known type is shown in capitals, a name without one gives plain "File",
    // and a known type uses its own description.
    EXPECT_EQ(FilePreviewLoader::typeText(file("data.zzq")), QStringLiteral("ZZQ File"));
    EXPECT_EQ(FilePreviewLoader::typeText(file("data")), QStringLiteral("File"));
    EXPECT_EQ(FilePreviewLoader::typeText(file("shot.png")), QStringLiteral("PNG image"));

    // A file of kind `other` still gets its type and size texts, but neither text nor image is
    // loaded.
    const auto other = FilePreviewLoader::load(file("data.zzq"), FileOutputKind::other);
    EXPECT_EQ(other.typeText, QStringLiteral("ZZQ File"));
    EXPECT_FALSE(other.sizeText.isEmpty());
    EXPECT_FALSE(other.text.has_value());
    EXPECT_TRUE(other.image.isNull());
}

TEST_F(FilePreviewTest, ALoadThatEndsAfterTheFileChangedIsDropped) {
    core::ScopedMainQueue queue;
    auto launcher = std::make_shared<testsupport::ManualWorkerLauncher>();
    testsupport::writePng(file("first.png"), 20, 20);
    testsupport::writePng(file("second.png"), 40, 40);
    app::FilePreviewLoad load(launcher);
    // Records each delivery. The two images differ in size, so the recorded size shows which file
    // was really decoded.
    std::vector<std::pair<fs::path, QSize>> applied;
    const auto apply = [&](const fs::path& path, app::FilePreviewMetadata metadata) {
        applied.emplace_back(path, metadata.imageSize);
    };
    load.start(file("first.png"), FileOutputKind::image, apply);
    // Starting again replaces the load in progress: its work stays with the launcher, so two are
    // pending, but only the newest may reach `apply`.
    load.start(file("second.png"), FileOutputKind::image, apply);
    // The first load finishes last, after the second was applied: it is dropped.
    ASSERT_EQ(launcher->pending(), 2u);
    launcher->runAll();
    queue.drain();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].first, file("second.png"));
    EXPECT_EQ(applied[0].second, QSize(40, 40));

    // Cancelled, nothing arrives.
    load.start(file("first.png"), FileOutputKind::image, apply);
    // Cancelling before the work has run must leave the list at the one entry from above.
    load.cancel();
    launcher->runAll();
    queue.drain();
    EXPECT_EQ(applied.size(), 1u);
}

TEST_F(FilePreviewTest, ALoadRunsAsBackgroundWorkAndLeavesNoThreadUnderItsPolicy) {
    // Decoded to the bound, this photo ends in Qt's smooth scaling, which fans out to the
    // global pool; with the pool emptied first, the decode's thread makes its threads.
    const QString photo = QString::fromStdString(file("photo.jpg").string());
    QImage image(2000, 1250, QImage::Format_RGB32);
    image.fill(QColor(40, 110, 190));
    ASSERT_TRUE(image.save(photo, "JPEG", 80));
    QThreadPool::globalInstance()->waitForDone();

    core::ScopedMainQueue queue;
    auto launcher = std::make_shared<testsupport::ManualWorkerLauncher>();
    app::FilePreviewLoad load(launcher);
    std::optional<QSize> decoded;
    // The photo is scaled by 0.48, from 2000 by 1250 to 960 by 600, which is what brings the
    // smooth scaling into play.
    load.start(file("photo.jpg"), FileOutputKind::image,
               [&](const fs::path&, app::FilePreviewMetadata metadata) { decoded = metadata.image.size(); });
    int afterwards = -1;
    // The load runs on a thread of its own, so any change of scheduling policy stays off the
    // test's thread. The policy is read on that same thread right after the work, since 0 means
    // the caller, and join() makes the value ready to read here.
    std::thread([&] {
        launcher->runAll();
        afterwards = ::sched_getscheduler(0);
    }).join();
    queue.drain();
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, QSize(960, 600));
    // The thread that ran the load is as it was.
    EXPECT_EQ(afterwards, SCHED_OTHER);
    // Qt's pool threads, made during the load, are normal: they serve everyone after.
    int pooled = 0;
    // This directory has one entry per thread of the process, named by the thread's id, which
    // sched_getscheduler accepts.
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        // Linux keeps at most 15 characters of a thread's name, and this one is exactly 15, so it
        // can be compared whole.
        if (name != "Thread (pooled)") continue;
        const int policy = ::sched_getscheduler(std::stoi(task.path().filename().string()));
        if (policy < 0) continue;  // gone meanwhile
        ++pooled;
        EXPECT_EQ(policy, SCHED_OTHER);
    }
    // Without at least one pool thread found, the loop above would have checked nothing and the
    // test would pass for no reason.
    EXPECT_GT(pooled, 0);
}

}  // namespace
