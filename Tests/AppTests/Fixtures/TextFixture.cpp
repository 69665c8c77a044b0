// A window of plain text for the global-input tests: one editor filling the window, so a drag
// or a double-click anywhere in its first line selects text and publishes PRIMARY. With
// --edit-menu the editor sits below a menu bar whose Edit menu has Copy and Paste, as an
// editor's does, so a paste probe finds that the window takes a paste.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFont>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>

#include <cstdlib>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    auto& editor = *new QPlainTextEdit;
    // The editor alone is the window unless a menu bar is asked for.
    QWidget* top = &editor;
    if (QCoreApplication::arguments().contains("--edit-menu")) {
        window.setCentralWidget(&editor);
        top = &window;
        QMenu* edit = window.menuBar()->addMenu("&Edit");
        QAction* copy = edit->addAction("&Copy");
        copy->setShortcut(QKeySequence::Copy);
        QObject::connect(copy, &QAction::triggered, &editor, &QPlainTextEdit::copy);
        QAction* paste = edit->addAction("&Paste");
        paste->setShortcut(QKeySequence::Paste);
        QObject::connect(paste, &QAction::triggered, &editor, &QPlainTextEdit::paste);
    }
    top->setWindowTitle("VelloqTextFixture");
    QFont font = editor.font();
    font.setPixelSize(24);
    editor.setFont(font);
    // Words on every line, however the window manager places and sizes the window.
    QString text;
    for (int i = 0; i < 12; ++i) text += "alpha bravo charlie delta echo foxtrot golf hotel india ";
    editor.setPlainText(text);
    // With VELLOQ_FIXTURE_TEXT_FILE set, the text is written there after every change, so a test
    // can check what typing reached the editor.
    if (const char* path = std::getenv("VELLOQ_FIXTURE_TEXT_FILE"); path && *path) {
        const QString file = QString::fromLocal8Bit(path);
        const auto save = [&editor, file] {
            QFile out(file + ".part");
            if (!out.open(QIODevice::WriteOnly)) return;
            out.write(editor.toPlainText().toUtf8());
            out.close();
            QFile::remove(file);
            QFile::rename(file + ".part", file);
        };
        QObject::connect(&editor, &QPlainTextEdit::textChanged, save);
        save();
    }
    top->setGeometry(40, 40, 900, 300);
    top->show();
    const int status = application.exec();
    if (top == &editor) editor.setParent(&window);  // the window deletes it once, either way
    return status;
}
