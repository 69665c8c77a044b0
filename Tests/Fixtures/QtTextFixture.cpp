// A small Qt Widgets window for the capture backends' tests: a text field with a selection and
// an Edit menu whose Copy and Paste items work. Options: --paste-disabled, --no-desktop-name.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (!arguments.contains("--no-desktop-name")) QGuiApplication::setDesktopFileName("org.velloq.QtFixture");

    QMainWindow window;
    window.setWindowTitle("Velloq Qt Fixture");
    auto* field = new QLineEdit("alpha velloq omega");
    window.setCentralWidget(field);

    window.menuBar()->addMenu("&File")->addAction("&Quit", &application, &QApplication::quit);
    QMenu* edit = window.menuBar()->addMenu("&Edit");
    QAction* copy = edit->addAction("&Copy");
    copy->setShortcut(QKeySequence::Copy);
    QObject::connect(copy, &QAction::triggered, field, &QLineEdit::copy);
    QAction* paste = edit->addAction("&Paste");
    paste->setShortcut(QKeySequence::Paste);
    paste->setEnabled(!arguments.contains("--paste-disabled"));
    QObject::connect(paste, &QAction::triggered, field, &QLineEdit::paste);

    window.resize(420, 120);
    window.show();
    window.activateWindow();
    field->setFocus();
    field->setSelection(6, 6);  // "velloq"
    return application.exec();
}
