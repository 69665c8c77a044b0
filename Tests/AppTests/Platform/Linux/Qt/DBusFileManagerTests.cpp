// The file manager adapter against a stand-in org.freedesktop.FileManager1 on a private session
// bus, served from its own connection and thread as a real file manager serves from its process.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <mutex>
#include <thread>

#include "QuorinAction/Platform/Linux/Qt/DBusFileManager.hpp"
#include "Support/DesktopSession.hpp"
#include "AppTests/Support/QtApplication.hpp"

namespace {

class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

  public:
    QStringList received() {
        std::lock_guard lock(mutex);
        return uris;
    }

  public slots:
    void ShowItems(const QStringList& items, const QString&) {
        std::lock_guard lock(mutex);
        uris += items;
    }

  private:
    std::mutex mutex;
    QStringList uris;
};

TEST(DBusFileManagerTest, AsksTheFileManagerAndReportsWhenNoneAnswers) {
    testsupport::qtApplication();
    testsupport::DesktopSession session({.windowManager = false});
    ASSERT_TRUE(session.ready()) << session.error();
    app::DBusFileManager fileManager(std::chrono::milliseconds(5000));
    const auto item = core::URL::fileURL("/tmp/a folder/b é.txt");

    // No file manager on the bus: the caller hears of it.
    std::atomic<int> failures = 0;
    std::atomic<int> answers = 0;
    fileManager.showItem(item, [&](bool shown) { ++(shown ? answers : failures); });
    ASSERT_TRUE(testsupport::DesktopSession::waitFor([&] {
        QCoreApplication::processEvents();
        return failures == 1;
    }));

    QThread thread;
    thread.start();
    FakeFileManager fake;
    fake.moveToThread(&thread);
    struct StopThread {
        QThread& thread;
        ~StopThread() {
            QDBusConnection::disconnectFromBus("fake-file-manager");
            thread.quit();
            thread.wait();
        }
    } stopThread{thread};
    auto serviceBus = QDBusConnection::connectToBus(QString::fromStdString(session.busAddress()), "fake-file-manager");
    ASSERT_TRUE(serviceBus.registerObject("/org/freedesktop/FileManager1", &fake, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serviceBus.registerService("org.freedesktop.FileManager1"));

    // Asked from a worker, as actions run.
    std::thread worker([&] { fileManager.showItem(item, [&](bool shown) { ++(shown ? answers : failures); }); });
    worker.join();
    ASSERT_TRUE(testsupport::DesktopSession::waitFor([&] {
        QCoreApplication::processEvents();
        return !fake.received().isEmpty();
    }));
    EXPECT_EQ(fake.received(), QStringList{"file:///tmp/a%20folder/b%20%C3%A9.txt"});
    // The reply arrives as shown.
    ASSERT_TRUE(testsupport::DesktopSession::waitFor([&] {
        QCoreApplication::processEvents();
        return answers == 1;
    }));
    EXPECT_EQ(failures, 1);
}

}  // namespace

#include "DBusFileManagerTests.moc"
