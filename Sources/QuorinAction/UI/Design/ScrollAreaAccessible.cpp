#include "QuorinAction/UI/Design/ScrollAreaAccessible.hpp"

#include <QAbstractScrollArea>
#include <QScrollBar>

namespace app {

namespace {

QAccessibleInterface* scrollAreaAccessibleFactory(const QString& className, QObject* object) {
    // Only the two classes Qt's own factory answers with its scroll-area interface: a subclass
    // with an interface of its own (text edits, item views) is met under its own name first,
    // while the hierarchy is walked from the most derived class up.
    if (className != QLatin1String("QAbstractScrollArea") && className != QLatin1String("QScrollArea")) return nullptr;
    auto* area = qobject_cast<QAbstractScrollArea*>(object);
    return area ? new ScrollAreaAccessible(area) : nullptr;
}

}  // namespace

ScrollAreaAccessible::ScrollAreaAccessible(QAbstractScrollArea* area) : QAccessibleWidget(area, QAccessible::Client) {}

void ScrollAreaAccessible::install() {
    static const bool installed = [] {
        // The last factory installed is asked first, so this one comes before Qt's.
        QAccessible::installFactory(scrollAreaAccessibleFactory);
        return true;
    }();
    (void)installed;
}

QAbstractScrollArea* ScrollAreaAccessible::area() const { return static_cast<QAbstractScrollArea*>(widget()); }

QWidgetList ScrollAreaAccessible::children() const {
    QWidgetList list;
    auto* scrollArea = area();
    if (!scrollArea) return list;
    if (auto* viewport = scrollArea->viewport()) list.append(viewport);
    // A scroll bar sits in a container of Qt's: the container is the child.
    for (auto* bar : {scrollArea->horizontalScrollBar(), scrollArea->verticalScrollBar()}) {
        if (bar && bar->isVisible() && bar->parentWidget()) list.append(bar->parentWidget());
    }
    if (auto* corner = scrollArea->cornerWidget(); corner && corner->isVisible()) list.append(corner);
    return list;
}

bool ScrollAreaAccessible::isValid() const { return QAccessibleWidget::isValid() && area() && area()->viewport(); }

int ScrollAreaAccessible::childCount() const { return static_cast<int>(children().size()); }

QAccessibleInterface* ScrollAreaAccessible::child(int index) const {
    const auto list = children();
    if (index < 0 || index >= list.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(list.at(index));
}

int ScrollAreaAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (!child || !child->object()) return -1;
    return static_cast<int>(children().indexOf(qobject_cast<QWidget*>(child->object())));
}

QAccessibleInterface* ScrollAreaAccessible::childAt(int x, int y) const {
    if (!area() || !area()->isVisible()) return nullptr;
    for (auto* widget : children()) {
        if (QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()).contains(x, y)) {
            return QAccessible::queryAccessibleInterface(widget);
        }
    }
    return nullptr;
}

}  // namespace app
