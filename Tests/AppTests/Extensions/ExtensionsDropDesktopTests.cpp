// A package folder dropped into the extensions folder of the running application shows up in
// the tray's Actions menu, with no restart: the real executable under Xvfb with openbox and an
// XEmbed tray, its menus opened as a user does and measured by the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Support/ApplicationLog.hpp"
#include "Support/DesktopSession.hpp"
#include "Support/TestEnvironment.hpp"

namespace {

using testsupport::applicationLog;
namespace fs = std::filesystem;
using testsupport::DesktopSession;
using namespace std::chrono_literals;

bool logHas(const std::string& line, std::chrono::milliseconds within = 20s) {
    return DesktopSession::waitFor([&] { return applicationLog().find(line) != std::string::npos; }, within);
}

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Box&) const = default;
};

class ExtensionsDropDesktopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(session.ready()) << session.error();
        ASSERT_GT(session.spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request"}), 0);
        ASSERT_TRUE(DesktopSession::waitFor([&] { return !windows("trayer").empty(); }, 20s));
        fs::create_directories(extensions);
        ASSERT_GT(session.spawn({VELLOQ_EXECUTABLE}, {"ASAN_OPTIONS=detect_leaks=0"}), 0);
        // The watcher is started last at start-up.
        ASSERT_TRUE(logHas("Start-up task finished")) << applicationLog();
    }

    /// The visible windows of a class, by the server's geometry.
    std::vector<Box> windows(const std::string& windowClass) {
        std::vector<Box> found;
        std::string ids;
        if (session.run({"xdotool", "search", "--onlyvisible", "--class", windowClass}, &ids) != 0) return found;
        std::istringstream list(ids);
        for (std::string id; list >> id;) {
            std::string geometry;
            if (session.run({"xdotool", "getwindowgeometry", "--shell", id}, &geometry) != 0) continue;
            Box box;
            std::istringstream lines(geometry);
            for (std::string line; std::getline(lines, line);) {
                const auto at = line.find('=');
                if (at == std::string::npos) continue;
                const auto key = line.substr(0, at);
                const int value = std::atoi(line.c_str() + at + 1);
                if (key == "X") box.x = value;
                if (key == "Y") box.y = value;
                if (key == "WIDTH") box.width = value;
                if (key == "HEIGHT") box.height = value;
            }
            if (box.width > 0 && box.height > 0) found.push_back(box);
        }
        return found;
    }

    /// The tray icon: velloq's small window in the tray at the top edge.
    std::optional<Box> trayIcon() {
        for (const auto& box : windows("velloq")) {
            if (box.width <= 64 && box.height <= 64 && box.y < 64) return box;
        }
        return std::nullopt;
    }

    /// velloq's visible windows other than the icon and those in `known`.
    std::optional<Box> newMenu(const std::vector<Box>& known) {
        for (const auto& box : windows("velloq")) {
            if (box.height <= 40 || std::find(known.begin(), known.end(), box) != known.end()) continue;
            return box;
        }
        return std::nullopt;
    }

    /// Opens the tray menu and, by keyboard, its Actions submenu (the third item while nothing
    /// is paused and no application is in front); answers the submenu's height, one row per
    /// entry. Closes both again.
    std::optional<int> actionsMenuHeight() {
        std::optional<Box> icon;
        if (!DesktopSession::waitFor([&] { return (icon = trayIcon()).has_value(); }, 20s)) return std::nullopt;
        const auto x = std::to_string(icon->x + icon->width / 2), y = std::to_string(icon->y + icon->height / 2);
        // No --sync: it waits for a motion, and there is none when the pointer is there already.
        session.run({"xdotool", "mousemove", x, y, "click", "3"});
        std::optional<Box> root, actions;
        if (!DesktopSession::waitFor([&] { return (root = newMenu({})).has_value(); }, 20s)) return std::nullopt;
        session.run({"xdotool", "key", "Down", "Down", "Down", "Right"});
        DesktopSession::waitFor([&] { return (actions = newMenu({*root})).has_value(); }, 10s);
        session.run({"xdotool", "key", "Escape", "Escape"});
        DesktopSession::waitFor([&] { return !newMenu({}).has_value(); }, 10s);
        if (!actions) return std::nullopt;
        return actions->height;
    }

    DesktopSession session{{.windowManager = true}};
    fs::path extensions = testsupport::home() / ".quorinaction" / "extensions";
};

TEST_F(ExtensionsDropDesktopTest, APackageCopiedInWhileItRunsJoinsTheActionsMenuWithoutARestart) {
    // Keys sent the moment the menu shows can reach it before it takes the keyboard: the menu is
    // opened again then, as below.
    std::optional<int> before;
    ASSERT_TRUE(DesktopSession::waitFor([&] { return (before = actionsMenuHeight()).has_value(); }, 30s))
        << "the tray's Actions menu opens";

    // Made beside the folder, then moved in whole, as a file manager's copy ends. A package
    // nobody has enabled yet is listed (as its name) and waits for the user's approval.
    const auto made = testsupport::home() / "dropped";
    fs::create_directories(made);
    std::ofstream(made / "manifest.json")
        << R"({"identifier": "com.example.dropped", "name": "Dropped Package", "actions": [)"
        << R"({"id": "look", "title": "Look Up", "url": "https://example.com/?q={text}"}]})";
    fs::rename(made, extensions / "dropped");

    ASSERT_TRUE(logHas("Loaded extension manifest com.example.dropped")) << applicationLog();
    std::optional<int> after;
    EXPECT_TRUE(DesktopSession::waitFor([&] { return (after = actionsMenuHeight()) && *after > *before; }, 30s))
        << "the Actions menu gained a row: " << *before << " then " << after.value_or(-1) << "\n" << applicationLog();
    EXPECT_EQ(applicationLog().find("Velloq started", applicationLog().find("Velloq started") + 1), std::string::npos)
        << "no restart";
}

}  // namespace
