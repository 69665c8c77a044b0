// The hold gesture's hit test against a real GTK 3 window, in a private X server with openbox and
// the accessibility bus: what lies under a point of the screen.
#include <gtest/gtest.h>

#include <atspi/atspi.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "QuorinAction/Platform/Linux/Input/AtspiEditableTextHitTester.hpp"
#include "Support/DesktopSession.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using app::PressTarget;
using testsupport::DesktopSession;

class EditableTextHitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.ready()) << session.error();
        fieldsFile = fs::path(std::getenv("HOME")) / "fields.txt";
        fixture = session.spawn({VELLOQ_GTK_FIXTURE, "--fields", fieldsFile.string()}, {"NO_AT_BRIDGE=0"});
        ASSERT_GT(fixture, 0);
        connection = std::make_shared<app::AtspiConnection>();
        ASSERT_TRUE(connection->isAvailable());
        tester = std::make_unique<app::AtspiEditableTextHitTester>(connection);
        // The window is placed and its accessibility tree answers once the entry reads as one.
        ASSERT_TRUE(DesktopSession::waitFor([&] {
            return readFields() && tester->target(fields.at("entry")) == PressTarget::editableText;
        }, 20s)) << "fields known: " << fields.size();
    }

    // The fixture's widget centres in root coordinates.
    bool readFields() {
        std::ifstream file(fieldsFile);
        std::map<std::string, core::Point> read;
        std::string name;
        double x = 0, y = 0;
        while (file >> name >> x >> y) read[name] = {x, y};
        if (read.size() != 4) return false;
        fields = std::move(read);
        return true;
    }

    DesktopSession session{{.windowManager = true, .accessibility = true}};
    fs::path fieldsFile;
    pid_t fixture = -1;
    std::map<std::string, core::Point> fields;
    std::shared_ptr<app::AtspiConnection> connection;
    std::unique_ptr<app::AtspiEditableTextHitTester> tester;
};

TEST_F(EditableTextHitTest, TellsEditableAndPasswordFieldsFromEverythingElse) {
    struct Case {
        const char* field;
        PressTarget expected;
    };
    for (const auto& [field, expected] : {Case{"entry", PressTarget::editableText},
                                          Case{"password", PressTarget::passwordText},
                                          Case{"readonly", PressTarget::other},
                                          Case{"label", PressTarget::other}}) {
        EXPECT_EQ(tester->target(fields.at(field)), expected) << field;
    }
    // The bare root window is nothing.
    EXPECT_EQ(tester->target({1270, 1014}), PressTarget::other);

    // A window of another application stacked over the entry hides it.
    const auto entry = fields.at("entry");
    const pid_t cover = session.spawn({"xmessage", "-geometry", "300x200+" + std::to_string(int(entry.x) - 150) + "+" +
                                                                    std::to_string(int(entry.y) - 100),
                                       "cover"});
    ASSERT_GT(cover, 0);
    EXPECT_TRUE(DesktopSession::waitFor([&] { return tester->target(entry) == PressTarget::other; }, 10s));
}

TEST(EditableTextHitTestWithoutBus, AnswersOtherAtOnce) {
    // The accessibility library connects once per process; ctest runs every test in a process of its own.
    if (atspi_is_initialized()) GTEST_SKIP() << "an earlier test of this process connected to a bus";
    DesktopSession session({.windowManager = false});
    ASSERT_TRUE(session.ready()) << session.error();
    // No accessibility bus can be found: the session bus named is not there.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velloq-bus", 1);
    ::unsetenv("AT_SPI_BUS_ADDRESS");
    auto connection = std::make_shared<app::AtspiConnection>();
    EXPECT_FALSE(connection->isAvailable());
    app::AtspiEditableTextHitTester tester(connection);
    EXPECT_EQ(tester.target({10, 10}), PressTarget::other);
}

}  // namespace
