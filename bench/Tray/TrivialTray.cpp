// The floor of the tray start-up benchmark: the least Qt program that shows a tray icon. It
// runs until it is ended.
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QPixmap pixmap(44, 44);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.fillRect(8, 8, 28, 28, Qt::black);
    painter.end();
    QSystemTrayIcon icon{QIcon(pixmap)};
    icon.show();
    return application.exec();
}
