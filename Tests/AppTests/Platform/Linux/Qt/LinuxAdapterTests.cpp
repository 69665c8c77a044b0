// The thin Linux adapters of the deep-link router, against real components: a Qt message box
// on the offscreen platform, a private session bus, and a real child process standing in for
// xdg-open.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QPushButton>
#include <QStringList>

#include <filesystem>
#include <thread>

#include "Core/System/Files.hpp"
#include "QuorinAction/Platform/Linux/Qt/DBusSettingsBroadcast.hpp"
#include "QuorinAction/Shell/CommandLineModes.hpp"
#include "QuorinAction/Platform/Linux/Qt/QtConfirmationAlert.hpp"
#include "QuorinAction/Links/XdgURLOpener.hpp"
#include "Support/TestEnvironment.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Exercises the confirmation box, the settings broadcast, the link opener and the filter for link
// arguments. The message box and broadcast tests share one QApplication, created on the first call
// and kept until the process ends, and pump its events by polling until the expected effect shows.
// The broadcast fixture runs its own bus daemon for each test, and the opener tests write small
// shell scripts into the test home whose exit status or output shows how the opener behaved.
QApplication& application() {
    // Static because QApplication keeps a reference to argc and uses argv for as long as it lives.
    static int argc = 1;
    static char name[] = "AppTests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// Pumps Qt's events between checks, so the condition can depend on slots and callbacks of this
// thread. The condition is tested before the deadline, so one that already holds succeeds without
// any wait; false means the limit passed.
template <typename Condition>
bool pollUntil(Condition condition, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(QtConfirmationAlertTest, CancelIsTheDefaultAndLinkTextIsPlain) {
    application();
    QAbstractButton* allow = nullptr;
    const auto box = app::QtConfirmationAlert::make(
        {app::DeepLinkConfirmation::Settings{{{"popupTheme", "Popup Theme", "<b>glass</b>"}}}}, &allow);
    // With Qt's automatic format the tags in a link's value could be rendered; as plain text,
    // <b>glass</b> is shown letter by letter.
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->text(), "Allow a link to change Quorin Action settings?");
    EXPECT_TRUE(box->informativeText().contains("• Popup Theme: <b>glass</b>"));
    ASSERT_NE(allow, nullptr);
    ASSERT_NE(box->defaultButton(), nullptr);
    EXPECT_EQ(box->defaultButton()->text(), "Cancel");
    EXPECT_EQ(box->escapeButton()->text(), "Cancel");
    EXPECT_EQ(allow->text(), "Allow");
    EXPECT_FALSE(static_cast<QPushButton*>(allow)->isDefault());
    const auto buttons = box->buttons();
    ASSERT_EQ(buttons.size(), 2);
}

TEST(QtConfirmationAlertTest, AnswersOnceWithTheClickedButton) {
    application();
    for (const bool clickAllow : {true, false}) {
        SCOPED_TRACE(clickAllow);
        std::vector<bool> answers;
        app::QtConfirmationAlert::ask({app::DeepLinkConfirmation::Pause{}}, [&](bool yes) { answers.push_back(yes); });
        QMessageBox* box = nullptr;
        // The box is not returned by ask, so it is looked up among the top-level widgets. The
        // visibility test keeps a box closed in the previous round from being taken for the new
        // one.
        ASSERT_TRUE(pollUntil([&] {
            for (auto* widget : QApplication::topLevelWidgets()) {
                if (auto* candidate = qobject_cast<QMessageBox*>(widget); candidate && candidate->isVisible()) box = candidate;
            }
            return box != nullptr;
        }));
        for (auto* button : box->buttons()) {
            if (button->text() == (clickAllow ? "Allow" : "Cancel")) button->click();
        }
        ASSERT_TRUE(pollUntil([&] { return !answers.empty(); }));
        // Comparing the whole vector also fails if the callback has run twice by now.
        EXPECT_EQ(answers, std::vector<bool>{clickAllow});
        // Events left over from the closed box run here, while the answers vector that the
        // callback refers to still exists.
        QCoreApplication::processEvents();
    }
}

// A private session bus for the process, started by the fixture; never the machine's own.
class DBusSettingsBroadcastTest : public testing::Test {
protected:
    void SetUp() override {
        const auto config = testsupport::home() / "session.conf";
        const auto socket = testsupport::home() / "bus";
        core::files::atomicWrite(config, "<busconfig><type>session</type><listen>unix:path=" + socket.string() +
                                             "</listen><policy context=\"default\"><allow send_destination=\"*\" "
                                             "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                                             "</policy></busconfig>");
        daemon_ = ::fork();
        // In the child, exec replaces the process and returns only on failure. Then _exit ends the
        // child at once, without running the exit handlers and stream flushes inherited from the
        // test program.
        if (daemon_ == 0) {
            ::execlp("dbus-daemon", "dbus-daemon", "--nofork", "--nosyslog", ("--config-file=" + config.string()).c_str(),
                     nullptr);
            ::_exit(127);
        }
        ASSERT_GT(daemon_, 0);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!fs::exists(socket) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
        // The socket file is the sign that the daemon listens. The address is put into the
        // environment after that, because the connections opened by the tests take the session bus
        // from there.
        ASSERT_TRUE(fs::exists(socket)) << "dbus-daemon did not start";
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket.string()).c_str(), 1);
    }
    void TearDown() override {
        // The check matters when fork failed or was not reached: kill with -1 would signal every
        // process the user may signal. Waiting afterwards reaps the daemon.
        if (daemon_ > 0) {
            ::kill(daemon_, SIGTERM);
            ::waitpid(daemon_, nullptr, 0);
        }
    }
    pid_t daemon_ = -1;
};

// Records each signal's key list in order of arrival. No lock is needed, as the slot runs on the
// main thread while pollUntil pumps events.
struct SignalCatcher : QObject {
    Q_OBJECT
public:
    QList<QStringList> received;
public slots:
    void settingsDidChange(const QStringList& keys) { received.push_back(keys); }
};

TEST_F(DBusSettingsBroadcastTest, ReachesAnotherConnectionOnAPrivateBus) {
    application();
    auto listener = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "listener");
    ASSERT_TRUE(listener.isConnected());
    SignalCatcher catcher;
    // The subscription comes before the posts, since a bus does not keep signals for later
    // listeners. The empty service name accepts the signal from any sender.
    ASSERT_TRUE(listener.connect({}, app::DBusSettingsBroadcast::path, app::DBusSettingsBroadcast::interface,
                                 app::DBusSettingsBroadcast::signal, &catcher, SLOT(settingsDidChange(QStringList))));
    EXPECT_TRUE(app::DBusSettingsBroadcast::post({"isAppEnabled", "popupScale"}));
    // An empty key list is still broadcast, so the listener counts two signals.
    EXPECT_TRUE(app::DBusSettingsBroadcast::post({}));
    ASSERT_TRUE(pollUntil([&] { return catcher.received.size() == 2; }));
    EXPECT_EQ(catcher.received[0], (QStringList{"isAppEnabled", "popupScale"}));
    EXPECT_TRUE(catcher.received[1].isEmpty());
    QDBusConnection::disconnectFromBus("listener");
}

TEST(XdgURLOpenerTest, PassesTheURLAsOneArgument) {
    const auto home = testsupport::home();
    const auto script = home / "fake-xdg-open";
    const auto record = home / "opened.txt";
    core::files::atomicWrite(script, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + record.string() + ".tmp'\nmv '" +
                                         record.string() + ".tmp' '" + record.string() + "'\n",
                             0700);
    app::XdgURLOpener opener(script);
    const std::string url = "myapp://done?result=%7B%22a%22%3A1%7D&x=$(touch%20pwned);b";
    opener.open(*core::URL::parse(url));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(core::files::readFile(record), "1|" + url);
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

TEST(XdgURLOpenerTest, ARefusalIsThrownInTheUsersWords) {
    const auto home = testsupport::home();
    struct Case {
        int status;
        std::string url;
        std::string message;
    };
    // The exit status picks the sentence and the URL picks the name in it: a web link gives its
    // host, a file its last path component, a mailto link just its kind. The query in the first
    // case stays out of the message. An unlisted status such as 9 is reported by number.
    const Case cases[] = {
        {3, "https://duckduckgo.com/?q=private", "No application opens https links (duckduckgo.com)"},
        {3, "file:///tmp/VelloqEvent-1.ics", "No application opens .ics files (“VelloqEvent-1.ics”)"},
        {2, "file:///tmp/gone.txt", "The file does not exist (“gone.txt”)"},
        {4, "mailto:someone@example.org", "Its application failed to open it (mailto link)"},
        {9, "https://example.org/", "xdg-open ended with status 9 (example.org)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto script = home / ("xdg-open-" + std::to_string(c.status));
        core::files::atomicWrite(script, "#!/bin/sh\nexit " + std::to_string(c.status) + "\n", 0700);
        app::XdgURLOpener opener(script);
        try {
            opener.open(*core::URL::parse(c.url));
            ADD_FAILURE() << "reported as opened";
        } catch (const core::Error& error) {
            EXPECT_EQ(error.description(), c.message);
        }
    }
    EXPECT_THROW(app::XdgURLOpener(home / "no-such-xdg-open").open(*core::URL::parse("https://example.org/")), core::Error);

    // A program still running past the wait has taken the link.
    const auto slow = home / "xdg-open-slow";
    // With exec the started process itself becomes the sleep, which far outlasts the 200 ms wait.
    core::files::atomicWrite(slow, "#!/bin/sh\nexec sleep 30\n", 0700);
    EXPECT_NO_THROW(app::XdgURLOpener(slow, 200ms).open(*core::URL::parse("https://example.org/")));
}

// The scheme matches in any letter case and without slashes, so quorinaction:command/pause counts.
// Options, other schemes and plain words are dropped, and the order is kept.
TEST(LinkArgumentsTest, PicksOnlyLinksOfTheApplicationsScheme) {
    EXPECT_EQ(app::CommandLineModes::linkArguments({"velloq", "QuorinAction://settings", "--dump-logs", "https://x",
                                               "quorinaction:command/pause", "plain"}),
              (std::vector<std::string>{"QuorinAction://settings", "quorinaction:command/pause"}));
}

}  // namespace

#include "LinuxAdapterTests.moc"
