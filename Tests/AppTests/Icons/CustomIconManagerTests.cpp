// Custom icons over a temporary folder with Qt's image readers, and the menu images made from
// action icons.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>

#include <filesystem>
#include <fstream>

#include "Core/System/Files.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/UI/Icons/ActionIconImageHelper.hpp"
#include "QuorinAction/Icons/CustomIconManager.hpp"
#include "QuorinAction/Platform/Linux/Qt/QtImageProbe.hpp"
#include "QuorinAction/UI/Icons/LocalIconCache.hpp"
#include "Support/TestEnvironment.hpp"
#include "AppTests/Support/QtApplication.hpp"

namespace {

namespace fs = std::filesystem;
using app::CustomIconErrorKind;
using app::CustomIconManager;

// Encodes a solid red bitmap as PNG in memory. The fill colour matters beyond validity: the menu
// image test looks for red in the scaled result.
std::string pngBytes(int width = 4, int height = 4) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data.toStdString();
}

const std::string kSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="16" height="16"/></svg>)";

// Every test gets an emptied root directory and builds its manager with make(), which reports the
// paths it invalidates into `invalidated`. A manager made here holds a callback into the fixture,
// so it has to stay local to the test body.
class CustomIconManagerTest : public testing::Test {
  protected:
    void SetUp() override {
        testsupport::qtApplication();
        root = testsupport::home() / "icons-test";
        // Clears what an earlier test left under the same root, since leftover icons would upset
        // the exact lists and counts checked below.
        fs::remove_all(root);
        folder = root / ".quorinaction/custom_icons";
        sources = root / "sources";
        // Only the sources directory is created. The icon folder stays absent so that the first
        // test can show the manager creating it; tests that put files there beforehand create it
        // themselves.
        fs::create_directories(sources);
    }

    fs::path source(const std::string& name, const std::string& bytes) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the returned path already holds all the bytes.
        std::ofstream(sources / name, std::ios::binary) << bytes;
        return sources / name;
    }

    std::unique_ptr<CustomIconManager> make() {
        return std::make_unique<CustomIconManager>(folder, app::QtImageProbe::decodesAsImage,
                                                   [this](const fs::path& path) { invalidated.push_back(path); });
    }

    core::ScopedMainQueue mainQueue;
    fs::path root, folder, sources;
    std::vector<fs::path> invalidated;
};

TEST_F(CustomIconManagerTest, ImportsACopyUnderAFreshNameAndListsItFirst) {
    auto manager = make();
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(manager->customIcons().get().empty());

    struct Case {
        std::string name;
        std::string bytes;
        std::string prefix;
        std::string extension;
    };
    // Shows how a source name becomes a stored name: "Photo 1.JPEG" gives "icon_Photo_1_", a
    // random-looking part and ".jpeg", with the extension in lower case. In "ação.svg" the letters
    // ç and ã become one underscore each, although each takes two bytes in UTF-8.
    for (const auto& c : std::vector<Case>{{"Photo 1.JPEG", "", "icon_Photo_1_", ".jpeg"},
                                           {"My Logo.PNG", pngBytes(), "icon_My_Logo_", ".png"},
                                           {"ação.svg", kSvg, "icon_a__o_", ".svg"}}) {
        SCOPED_TRACE(c.name);
        std::string bytes = c.bytes;
        // The table leaves the JPEG row's bytes empty because pngBytes writes PNG only; real JPEG
        // data is encoded here before the source is written.
        if (c.extension == ".jpeg") {
            QImage image(3, 3, QImage::Format_RGB32);
            image.fill(Qt::blue);
            QByteArray data;
            QBuffer buffer(&data);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "JPG");
            bytes = data.toStdString();
        }
        const auto from = source(c.name, bytes);
        const auto icon = manager->importIcon(from);
        ASSERT_TRUE(icon.starts_with("custom:" + c.prefix)) << icon;
        // Drops the seven characters of "custom:", leaving the plain file name inside the icon
        // folder.
        const auto fileName = icon.substr(7);
        // Cuts out what lies between prefix and extension. For a 24-character name with the 13
        // characters of "icon_Photo_1_" and the 5 of ".jpeg", 24 - 13 - 5 leaves the 6 hexadecimal
        // digits expected next.
        const auto suffix = fileName.substr(c.prefix.size(), fileName.size() - c.prefix.size() - c.extension.size());
        EXPECT_EQ(suffix.size(), 6u);
        EXPECT_EQ(suffix.find_first_not_of("0123456789abcdef"), std::string::npos) << suffix;
        EXPECT_TRUE(fileName.ends_with(c.extension));
        EXPECT_EQ(*core::files::readFile(folder / fileName), bytes);
        EXPECT_EQ(*core::files::readFile(from), bytes);  // the source stays
        // Read straight after the import without draining the main queue, so the list has to be up
        // to date when importIcon returns.
        EXPECT_EQ(manager->customIcons().get().front(), icon);
        EXPECT_EQ(invalidated.back(), folder / fileName);
    }
    EXPECT_EQ(manager->customIcons().get().size(), 3u);
    // The same file twice gives two copies.
    manager->importIcon(sources / "My Logo.PNG");
    // A second import must not overwrite the first copy, which is what the varying suffix is for.
    EXPECT_EQ(manager->customIcons().get().size(), 4u);
}

TEST_F(CustomIconManagerTest, RefusesWhatIsNotASmallRegularImageFile) {
    auto manager = make();
    fs::create_directories(sources / "folder.png");
    ::mkfifo((sources / "pipe.png").c_str(), 0600);
    std::string big = pngBytes();
    // A valid PNG padded with zeros to one byte over the limit, so that its size is the reason for
    // refusal and not its header.
    big.resize(CustomIconManager::maximumFileSize + 1, '\0');
    struct Case {
        fs::path path;
        CustomIconErrorKind kind;
        std::string description;
    };
    // The directory and the pipe carry a .png name, so the extension check alone lets them
    // through. Opening a pipe for reading normally waits for a writer, so an importer that read
    // before looking at the kind of file could hang here instead of failing.
    const std::vector<Case> cases = {
        {sources / "missing.png", CustomIconErrorKind::fileNotFound, "Source image file was not found."},
        {source("notes.txt", "hello"), CustomIconErrorKind::unsupportedFileType,
         "Unsupported file format. Please choose a PNG, SVG, JPG, or ICNS file."},
        {source("empty.png", ""), CustomIconErrorKind::invalidImageData, "The resolved file is not a valid image."},
        {source("fake.png", "not really a png"), CustomIconErrorKind::invalidImageData,
         "The resolved file is not a valid image."},
        {source("fake.svg", "<svg"), CustomIconErrorKind::invalidImageData, "The resolved file is not a valid image."},
        {sources / "folder.png", CustomIconErrorKind::invalidImageData, "The resolved file is not a valid image."},
        {sources / "pipe.png", CustomIconErrorKind::invalidImageData, "The resolved file is not a valid image."},
        {source("huge.png", big), CustomIconErrorKind::fileTooLarge,
         "The image file is too large. Please choose a file of at most 5 MB."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        try {
            manager->importIcon(c.path);
            // Reached only when importIcon returns normally. An exception of another type is not
            // caught below and fails the test through the framework.
            ADD_FAILURE() << "imported";
        } catch (const app::CustomIconError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(error.description(), c.description);
        }
    }
    // A refused import must leave neither a partial copy in the folder nor an entry in the list.
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_TRUE(manager->customIcons().get().empty());
}

TEST_F(CustomIconManagerTest, ScansImagesNewestFirstAndDeletesOnlyInsideTheFolder) {
    fs::create_directories(folder);
    // Each file holds just "x", so the scan must go by name and not by decoding. The hidden file
    // and the text file drop out, while "b.PNG" stays because the extension's case does not
    // matter.
    for (const auto* name : {"b.PNG", ".hidden.png", "notes.txt", "a.svg", "c.gif"}) std::ofstream(folder / name) << "x";
    const auto base = fs::file_time_type::clock::now();
    // Explicit times make the order certain: a.svg is newest, c.gif an hour older and b.PNG two
    // hours older. The result a, c, b differs from both alphabetical and creation order.
    fs::last_write_time(folder / "b.PNG", base - std::chrono::hours(2));
    fs::last_write_time(folder / "a.svg", base);
    fs::last_write_time(folder / "c.gif", base - std::chrono::hours(1));
    std::ofstream(root / ".quorinaction/outside.png") << "x";
    auto manager = make();
    EXPECT_EQ(manager->customIcons().get(), (std::vector<std::string>{"custom:a.svg", "custom:c.gif", "custom:b.PNG"}));

    // None of these names may delete anything or throw. The last one has a blank after the prefix,
    // so trimming must not turn it into a path that gets past the folder check.
    for (const auto* name : {"custom:../outside.png", "a/b.png", ".", "..", "   ", "custom:", "custom: ../outside.png"}) {
        SCOPED_TRACE(name);
        manager->deleteCustomIcon(name);
    }
    EXPECT_TRUE(fs::exists(root / ".quorinaction/outside.png"));
    EXPECT_EQ(manager->customIcons().get().size(), 3u);

    fs::create_symlink(root / ".quorinaction/outside.png", folder / "link.png");
    manager->deleteCustomIcon("link.png");  // it leads out of the folder: left alone
    EXPECT_TRUE(fs::is_symlink(folder / "link.png"));
    EXPECT_TRUE(fs::exists(root / ".quorinaction/outside.png"));
    // The test removes the link itself, so that the final list depends on the two deletions below
    // alone.
    fs::remove(folder / "link.png");
    manager->deleteCustomIcon("custom:c.gif");
    // The prefix is optional and surrounding white space is ignored: " b.PNG\n" names b.PNG.
    manager->deleteCustomIcon(" b.PNG\n");
    EXPECT_EQ(manager->customIcons().get(), (std::vector<std::string>{"custom:a.svg"}));
    EXPECT_EQ(invalidated.back(), folder / "b.PNG");
}

TEST_F(CustomIconManagerTest, MenuImagesFromEveryKindOfIcon) {
    fs::create_directories(folder);
    std::ofstream(folder / "logo.png", std::ios::binary) << pngBytes(40, 20);
    std::ofstream(folder / "mark.svg") << kSvg;
    app::LocalIconCache cache;
    app::ActionIconImageHelper helper(folder, cache);
    using core::ActionIcon;

    struct Case {
        std::string name;
        ActionIcon icon;
        std::string symbol;
        bool isTemplate;
    };
    // `symbol` is empty where the picture comes from a file or from text, and otherwise names the
    // symbol used. A name with a colon that is not "custom:" and a missing file both fall back to
    // the puzzle piece. The PNG keeps its own colours, while the SVG is a template.
    const std::vector<Case> cases = {
        {"remote", ActionIcon::url(*core::URL::parse("https://example.com/i.png")), "globe", true},
        {"empty symbol", ActionIcon::symbol(""), "star", true},
        {"colon", ActionIcon::symbol("https://example.com/x.png"), "puzzlepiece.extension", true},
        {"custom png", ActionIcon::symbol("custom:logo.png"), "", false},
        {"custom svg", ActionIcon::symbol("custom:mark.svg"), "", true},
        {"missing file", ActionIcon::local(folder / "gone.png"), "puzzlepiece.extension", true},
        {"text", ActionIcon::text("A"), "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = helper.menuImage(c.icon);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->symbol, c.symbol);
        EXPECT_EQ(image->isTemplate, c.isTemplate);
        EXPECT_EQ(image->image.size(), QSize(14, 14));
    }
    // A file image is the cached one, fitted into the square.
    const auto logo = helper.menuImage(ActionIcon::symbol("custom:logo.png"));
    // The 40x20 logo scales to 14x7 inside the 14x14 square, leaving about 3.5 transparent rows
    // above and below. The centre is therefore red and the top row clear.
    EXPECT_EQ(logo->image.pixelColor(7, 7), QColor(Qt::red));
    EXPECT_EQ(logo->image.pixelColor(7, 0).alpha(), 0);
    // Unlike a missing file, an unknown symbol name has no fallback and gives no image at all.
    EXPECT_EQ(helper.menuImage(ActionIcon::symbol("no-such-symbol-anywhere")), std::nullopt);
    // The cache serves a replaced file only after the path is invalidated.
    std::ofstream(folder / "logo.png", std::ios::binary | std::ios::trunc) << "garbage";
    // The file now holds garbage, so an image can only come from the earlier decoding.
    EXPECT_TRUE(cache.image(folder / "logo.png"));
    cache.invalidate(folder / "logo.png");
    // After invalidation the path is read again, and the garbage does not decode.
    EXPECT_FALSE(cache.image(folder / "logo.png"));
}

}  // namespace
