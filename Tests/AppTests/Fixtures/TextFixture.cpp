// A window of plain text for the global-input tests: one editor filling the window, so a drag
// or a double-click anywhere in its first line selects text and publishes PRIMARY.
#include <QApplication>
#include <QFont>
#include <QPlainTextEdit>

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
    editor.setGeometry(40, 40, 900, 300);
    editor.show();
    return application.exec();
}
