// The installed-applications list over desktop entries in temporary application folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>

#include "Core/System/MainQueue.hpp"
#include "CoreTests/Enablement/RecordingLogSink.hpp"
#include "QuorinAction/Apps/InstalledAppsScanner.hpp"
#include "Support/TestEnvironment.hpp"

namespace {

namespace fs = std::filesystem;
using app::InstalledAppInfo;
using app::InstalledAppsScanner;

// Every test gets a root folder of its own making, with a user and a system applications folder
// that the scanner is pointed at by path.
class InstalledAppsScannerTest : public testing::Test {
  protected:
    // The whole root goes first, so entries from an earlier test, such as those under "later",
    // cannot show up in a listing; removing a root that does not exist is no error.
    void SetUp() override {
        root = testsupport::home() / "apps";
        fs::remove_all(root);
        user = root / "user/applications";
        system = root / "system/applications";
        fs::create_directories(user);
        fs::create_directories(system);
    }

    // Wraps the body in a comment, the main group and a second group whose Name=Other must not be
    // taken for the application's name. The temporary stream closes at the end of its statement,
    // so the file is complete before a scan reads it.
    static void entry(const fs::path& file, const std::string& body) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "# a comment\n[Desktop Entry]\n" << body << "\n[Desktop Action new]\nName=Other\n";
    }

    // Joins id and name, as in "beta:Beta", so that one comparison checks ids, names and order
    // together.
    std::vector<std::string> names(const std::vector<InstalledAppInfo>& apps) {
        std::vector<std::string> out;
        for (const auto& app : apps) out.push_back(app.bundleIdentifier + ":" + app.name);
        return out;
    }

    // As a fixture member it exists before SetUp and outlives the scanners and subscriptions,
    // which are locals of the test bodies.
    core::ScopedMainQueue mainQueue;
    fs::path root, user, system;
};

TEST_F(InstalledAppsScannerTest, ListsShownApplicationsOnceSortedByLocalisedName) {
    // Both files share the id org.example.Editor; the user folder comes first in the scanner's
    // list, so its name and path win and the system copy is dropped.
    entry(user / "org.example.Editor.desktop", "Type=Application\nName=Editor (mine)");
    entry(system / "org.example.Editor.desktop", "Type=Application\nName=Editor");
    entry(system / "beta.desktop", "Type=Application\nName=Beta");
    entry(system / "alpha.desktop", "Type=Application\nName=alpha");
    // Under pt_BR the exact Name[pt_BR] beats both the plain language pt and the unlocalised name.
    entry(system / "zeta.desktop", "Type=Application\nName=Zeta\nName[pt]=Ómega\nName[pt_BR]=Zebra\nName[de]=Z");
    // Without a Name the id stands in, giving "noname:noname".
    entry(system / "noname.desktop", "Type=Application");
    entry(system / "link.desktop", "Type=Link\nName=A link");
    entry(system / "settings.desktop", "Type=Application\nName=Hidden one\nNoDisplay=true");
    // Hidden=true also claims the id: the visible entry of the same id in the later folder stays
    // unlisted.
    entry(system / "removed.desktop", "Type=Application\nName=Removed\nHidden=true");
    entry(root / "later/applications/removed.desktop", "Type=Application\nName=Removed elsewhere");
    // The suffix is matched with its case, subfolders are not entered, and dot files are passed
    // over.
    entry(system / "CAPS.DESKTOP", "Type=Application\nName=Caps");
    entry(system / "sub/nested.desktop", "Type=Application\nName=Nested");
    entry(system / ".hidden.desktop", "Type=Application\nName=Dot");
    std::ofstream(system / "broken.desktop") << "no group here\nName=Broken\n";
    fs::create_directories(system / "folder.desktop");

    // The order of folders is their precedence. The missing one costs only a debug line, and the
    // folders after it are still read.
    InstalledAppsScanner scanner(std::vector<fs::path>{user, root / "missing", system, root / "later/applications"},
                                 "pt_BR.UTF-8");
    std::vector<bool> loading;
    auto subscription = scanner.isLoading().subscribe([&](const bool& value) { loading.push_back(value); });
    testsupport::ScopedLogRecording log;

    const auto apps = scanner.scanInstalledApps();

    // Sorting goes by the shown name without regard to case: "alpha" precedes "Beta", and "Editor
    // (mine)" precedes "noname" although its id starts with "o".
    EXPECT_EQ(names(apps), (std::vector<std::string>{"alpha:alpha", "beta:Beta", "org.example.Editor:Editor (mine)",
                                                     "noname:noname", "zeta:Zebra"}));
    EXPECT_EQ(apps[2].path, (user / "org.example.Editor.desktop").string());
    EXPECT_EQ(scanner.installedApps().get(), apps);
    EXPECT_EQ(loading, (std::vector<bool>{true, false}));
    EXPECT_TRUE(log->contains("settings", core::LogLevel::debug, "Could not read installed-apps directory <private>"));
}

TEST_F(InstalledAppsScannerTest, PicksTheBestLocaleAndKeepsTheFoundOrderForEqualNames) {
    entry(system / "b.desktop", "Type=Application\nName=Same");
    entry(system / "a.desktop", "Type=Application\nName=same");
    // pt_PT has no name of its own and falls back to pt; sr_RS@latin drops the country and finds
    // sr@latin, while sr_RS without the modifier must not take it and gets the plain name, as C
    // does.
    const std::vector<std::pair<std::string, std::string>> locales = {
        {"pt_BR.UTF-8", "Zebra"}, {"pt_PT.UTF-8", "Ómega"}, {"sr_RS@latin", "Latin"}, {"sr_RS", "Z"}, {"C", "Z"}};
    entry(system / "z.desktop", "Type=Application\nName=Z\nName[pt]=Ómega\nName[pt_BR]=Zebra\nName[sr@latin]=Latin");
    for (const auto& [locale, expected] : locales) {
        SCOPED_TRACE(locale);
        InstalledAppsScanner scanner(std::vector<fs::path>{system}, locale);
        const auto apps = scanner.scanInstalledApps();
        ASSERT_EQ(apps.size(), 3u);
        // Looked up by id, since the position changes with the locale: "Latin" sorts before
        // "Same", "Zebra" after it.
        const auto z = std::find_if(apps.begin(), apps.end(), [](const auto& app) { return app.id() == "z"; });
        ASSERT_NE(z, apps.end());
        EXPECT_EQ(z->name, expected);
        // Equal under a case-insensitive comparison: the listing order decides, and it is the
        // same in every scan.
        EXPECT_EQ(InstalledAppsScanner(std::vector<fs::path>{system}, locale).scanInstalledApps(), apps);
    }
}

TEST_F(InstalledAppsScannerTest, DefaultFoldersFollowTheXdgVariablesAndIncludeFlatpakAndSnap) {
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", "/opt/share:/usr/share/:relative:/usr/share", 1);
    // The variables matter only during this call and are unset before the check, so later tests do
    // not see them. Of the four XDG_DATA_DIRS parts two remain: "relative" is not absolute, and
    // "/usr/share/" and "/usr/share" count as one folder.
    const auto folders = InstalledAppsScanner::defaultSearchDirectories();
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_DATA_DIRS");
    EXPECT_EQ(folders, (std::vector<fs::path>{root / "data/applications", "/opt/share/applications",
                                              "/usr/share/applications",
                                              testsupport::home() / ".local/share/flatpak/exports/share/applications",
                                              "/var/lib/flatpak/exports/share/applications",
                                              "/var/lib/snapd/desktop/applications"}));
}

}  // namespace
