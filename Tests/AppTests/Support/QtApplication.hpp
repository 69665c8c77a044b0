#pragma once

#include <QApplication>

namespace testsupport {

/// The process's Qt application, made on first use (one per process; kept until exit).
inline QCoreApplication& qtApplication() {
    static int argc = 1;
    static char name[] = "AppTests";
    static char* argv[] = {name, nullptr};
    if (auto* existing = QCoreApplication::instance()) return *existing;
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

}  // namespace testsupport
