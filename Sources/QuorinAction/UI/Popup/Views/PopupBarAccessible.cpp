/*
 * Presents the painted buttons of the bar and the sub-bar to assistive technology as children of a
 * toolbar, since they are not widgets that Qt could describe itself. The factory makes a
 * BarAccessible for a bar, which registers an ElementAccessible for an element when that child is
 * first asked for and keeps its id. A child stores only its hover target and looks its element up
 * again when its frame or validity is needed. After a layout change elementsChanged discards the
 * children and announces the reorder.
 */
#include "QuorinAction/UI/Popup/Views/PopupBarAccessible.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>

#include <vector>

#include "QuorinAction/UI/Popup/Views/PopupBarWidget.hpp"
#include "QuorinAction/UI/Popup/Views/SubBarContentView.hpp"

namespace app {

namespace {

/// One drawn button of a bar (`Row`: the bar or the sub-bar), named by its element's hover
/// target; it answers nothing once the bar's layout no longer has it.
template <class Row>
class ElementAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ElementAccessible(Row* bar, PopupHoverTarget target) : bar_(bar), target_(std::move(target)) {}

    bool isValid() const override { return element() != nullptr; }
    // A painted button has no QObject of its own; clients reach the widget through parent().
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return bar_ ? bar_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return bar_ ? QAccessible::queryAccessibleInterface(bar_) : nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Name || !bar_) return {};
        return QString::fromStdString(bar_->accessibleName(target_));
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const auto* found = element();
        if (!found) return {};
        // Frames are fractional and local to the bar. Aligning grows them to whole pixels, so an
        // extent from 10.4 to 30.2 becomes 10 to 31.
        const QRect local = found->frame.toAlignedRect();
        return QRect(bar_->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.invisible = !bar_ || !bar_->isVisible();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        // isValid is false for a destroyed bar as well as for a target no longer laid out, so bar_
        // can be used here.
        if (name == pressAction() && isValid()) bar_->click(target_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    const PopupBarWidget::Element* element() const {
        return bar_ ? PopupBarWidget::Element::named(bar_->elements(), target_) : nullptr;
    }

    // Turns null when the bar is destroyed, so a child that a client still holds gives empty
    // answers instead of following a dangling pointer.
    QPointer<Row> bar_;
    PopupHoverTarget target_;
};

/// Made for a bar before any of its children.
class RowAccessibleBase : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;
    // Lets tellElementsChanged drop the children without knowing the Row type. It is const because
    // the const child() calls it too.
    virtual void dropChildren() const = 0;
};

template <class Row>
class BarAccessible final : public RowAccessibleBase {
public:
    explicit BarAccessible(Row* bar) : RowAccessibleBase(bar, QAccessible::ToolBar) {}
    // Registered children are owned by QAccessible's cache, not by this object, so they have to be
    // deleted by id.
    ~BarAccessible() override { dropChildren(); }

    int childCount() const override { return static_cast<int>(bar()->elements().size()); }
    QAccessibleInterface* child(int index) const override {
        const auto& elements = bar()->elements();
        if (index < 0 || static_cast<std::size_t>(index) >= elements.size()) return nullptr;
        // Only a changed count is noticed here: going from 5 elements to 6 rebuilds the list, but
        // replacing one of 5 relies on elementsChanged.
        if (children_.size() != elements.size()) {
            // Made on first asking, one per element of the layout that stands.
            dropChildren();
            // Zero marks a child that has not been made yet.
            children_.assign(elements.size(), 0);
        }
        auto& id = children_[static_cast<std::size_t>(index)];
        if (id == 0) {
            id = QAccessible::registerAccessibleInterface(
                new ElementAccessible<Row>(bar(), elements[static_cast<std::size_t>(index)].target));
        }
        return QAccessible::accessibleInterface(id);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (std::size_t i = 0; i < children_.size(); ++i) {
            // Looks only at children already handed out; an unmade one is skipped rather than
            // created.
            if (children_[i] != 0 && QAccessible::accessibleInterface(children_[i]) == child) return static_cast<int>(i);
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPointF local = bar()->mapFromGlobal(QPoint(x, y));
        const auto& elements = bar()->elements();
        for (std::size_t i = 0; i < elements.size(); ++i) {
            // Where frames overlap, the first element in layout order wins.
            if (elements[i].frame.contains(local)) return child(static_cast<int>(i));
        }
        return nullptr;
    }

    void dropChildren() const override {
        for (const auto id : children_) {
            if (id != 0) QAccessible::deleteAccessibleInterface(id);
        }
        // The empty list no longer matches a layout with elements, so the next child() call starts
        // afresh.
        children_.clear();
    }

private:
    Row* bar() const { return static_cast<Row*>(widget()); }

    mutable std::vector<QAccessible::Id> children_;
};

QAccessibleInterface* barFactory(const QString& className, QObject* object) {
    // The strings must equal the meta-object class names, namespace included; if a class is
    // renamed without its string, its buttons are no longer exposed. Returning null leaves the
    // object to Qt's other factories.
    if (className == QLatin1String("app::PopupBarWidget")) {
        if (auto* bar = qobject_cast<PopupBarWidget*>(object)) return new BarAccessible<PopupBarWidget>(bar);
    }
    if (className == QLatin1String("app::SubBarContentView")) {
        if (auto* bar = qobject_cast<SubBarContentView*>(object)) return new BarAccessible<SubBarContentView>(bar);
    }
    return nullptr;
}

void tellElementsChanged(QWidget& bar) {
    // With no client listening, the query below would only create an interface that nobody reads.
    if (!QAccessible::isActive()) return;
    if (auto* accessible = dynamic_cast<RowAccessibleBase*>(QAccessible::queryAccessibleInterface(&bar))) {
        accessible->dropChildren();
    }
    // Sent after the drop, so a client that asks again in response gets children made from the
    // current layout.
    QAccessibleEvent event(&bar, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
}

}  // namespace

void PopupBarAccessible::install() {
    // The static's initialiser runs once, so repeated calls do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(barFactory);
        return true;
    }();
    (void)installed;
}

void PopupBarAccessible::elementsChanged(PopupBarWidget& bar) { tellElementsChanged(bar); }

void PopupBarAccessible::elementsChanged(SubBarContentView& bar) { tellElementsChanged(bar); }

}  // namespace app
