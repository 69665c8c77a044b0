#pragma once

#include <QAccessibleWidget>
#include <QWidgetList>

class QAbstractScrollArea;

namespace app {

/// The accessible face of every plain scroll area (`QAbstractScrollArea`, `QScrollArea` and
/// their subclasses that have no interface of their own): the viewport, the visible scroll bars'
/// containers and the corner widget, as Qt's own interface lists them, but an index that no
/// longer names a child answers null. A screen reader asks for the count and then for each
/// child in separate calls, and a scroll bar may hide in between (a page sliding in); Qt 6.4's
/// own interface then reads past the end of its list and crashes the application.
class ScrollAreaAccessible final : public QAccessibleWidget {
public:
    explicit ScrollAreaAccessible(QAbstractScrollArea* area);

    /// Makes every scroll area's interface this one from now on; call it once the application
    /// object exists and before any window is shown. Repeated calls do nothing.
    static void install();

    bool isValid() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

private:
    QAbstractScrollArea* area() const;
    QWidgetList children() const;
};

}  // namespace app
