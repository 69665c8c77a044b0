// A window of plain text for the global-input tests: one editor filling the window, so a drag
// or a double-click anywhere in its first line selects text and publishes PRIMARY.
#include <QApplication>
#include <QFile>
#include <QFont>
#include <QPlainTextEdit>

#include <cstdlib>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QPlainTextEdit editor;
    editor.setWindowTitle("VelloqTextFixture");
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
    editor.setGeometry(40, 40, 900, 300);
    editor.show();
    return application.exec();
}
