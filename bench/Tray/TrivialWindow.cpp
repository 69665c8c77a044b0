// The baseline of the tray start-up benchmark: the least Qt Widgets program that paints a
// window. It runs until it is ended.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.resize(200, 100);
    window.show();
    return application.exec();
}
