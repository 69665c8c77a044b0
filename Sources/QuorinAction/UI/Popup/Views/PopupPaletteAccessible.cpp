/*
 * Builds a tree of accessible interfaces over a palette that paints most of its parts itself. Qt
 * asks the factory for the palette's interface; that one lists the real child widgets first, then
 * makes the trailing button, the row list and the footer buttons on demand, and the list makes its
 * rows the same way. Each parent owns the interfaces it made. The parts keep no copy of the
 * palette's content: they read its model and frames at the moment of the question. `changed`
 * compares the model with what was last announced and sends events for the difference.
 */
#include "QuorinAction/UI/Popup/Views/PopupPaletteAccessible.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLineEdit>
#include <QPointer>
#include <QWindow>

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "Core/System/Localization.hpp"
#include "QuorinAction/UI/Popup/Model/PaletteRows.hpp"
#include "QuorinAction/UI/Popup/Views/PopupSearchPaletteView.hpp"

namespace app {

namespace {

QString paletteText(const std::string& value) { return QString::fromStdString(value); }

/// The interfaces made on demand for a parent, one per slot, dropped together.
class MadeChildren {
public:
    ~MadeChildren() { drop(); }

    // Makes the interface at the first request and returns that same one afterwards, so a client
    // meets a stable object. Id 0 marks a slot not made yet, and slots may be filled in any order:
    // asking for slot 3 first grows the list to four ids, with 0 to 2 still zero.
    QAccessibleInterface* at(std::size_t slot, const std::function<QAccessibleInterface*()>& make) {
        if (ids_.size() <= slot) ids_.resize(slot + 1, 0);
        if (ids_[slot] == 0) ids_[slot] = QAccessible::registerAccessibleInterface(make());
        return QAccessible::accessibleInterface(ids_[slot]);
    }
    /// The slot of a child made here, if it is one.
    std::optional<std::size_t> slotOf(const QAccessibleInterface* child) const {
        for (std::size_t i = 0; i < ids_.size(); ++i) {
            if (ids_[i] != 0 && QAccessible::accessibleInterface(ids_[i]) == child) return i;
        }
        return std::nullopt;
    }
    /// The child in `slot` when it was made.
    QAccessibleInterface* made(std::size_t slot) const {
        return slot < ids_.size() && ids_[slot] != 0 ? QAccessible::accessibleInterface(ids_[slot]) : nullptr;
    }
    // Deletes the interfaces through Qt's registry, which owns them once registered. A pointer got
    // from `at` or `made` must not be used after this.
    void drop() {
        for (const auto id : ids_) {
            if (id != 0) QAccessible::deleteAccessibleInterface(id);
        }
        ids_.clear();
    }

private:
    std::vector<QAccessible::Id> ids_;
};

/// A part the palette draws itself (no object of its own): it answers for the palette's window
/// and, once the palette is gone, for nothing.
class DrawnPart : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    explicit DrawnPart(PopupSearchPaletteView* palette) : palette_(palette) {}

    // The palette is tested first, so an override of `exists` may dereference it freely.
    bool isValid() const override { return palette_ && exists(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return palette_ ? palette_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return palette_ ? QAccessible::queryAccessibleInterface(palette_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        // Widens a fractional frame to whole pixels: 10.4 to 30.2 becomes 10 to 31. Only the
        // corner is mapped to the screen, as the size does not change.
        const QRect local = frame().toAlignedRect();
        return QRect(palette_->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.invisible = !palette_ || !palette_->isVisible();
        return state;
    }
    // A part that cannot be pressed offers no action interface, so a client sees no press action
    // on it.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface && pressable() ? static_cast<QAccessibleActionInterface*>(this)
                                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    QStringList keyBindingsForAction(const QString&) const override {
        const auto key = keyBinding();
        return key.isEmpty() ? QStringList() : QStringList{key};
    }
    // `pressed()` is evaluated now and its result is run later from the event loop. The action is
    // thus the one that stood when the client asked, and the guarded pointer is tested again in
    // case the palette went in between.
    void doAction(const QString& name) override {
        if (name != pressAction() || !isValid()) return;
        // After the bridge's call: a run may end the palette, and this interface with it.
        QMetaObject::invokeMethod(
            palette_.data(), [palette = palette_, press = pressed()] {
                if (palette) press(*palette);
            },
            Qt::QueuedConnection);
    }

protected:
    virtual bool exists() const { return true; }
    virtual QRectF frame() const = 0;
    virtual bool pressable() const { return true; }
    /// What pressing does, from the part as it stands now.
    virtual std::function<void(PopupSearchPaletteView&)> pressed() const { return {}; }
    virtual QString keyBinding() const { return {}; }

    // Turns null by itself when the palette is destroyed; a client may hold on to a part for
    // longer than that.
    QPointer<PopupSearchPaletteView> palette_;
};

/// The esc button, or the clear button while a query is typed.
class TrailingButton final : public DrawnPart {
public:
    using DrawnPart::DrawnPart;

    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Name || !palette_) return {};
        return palette_->model().query().empty() ? paletteText(core::L("Exit search")) : paletteText(core::L("Clear search"));
    }
    QAccessible::Role role() const override { return QAccessible::Button; }

protected:
    QRectF frame() const override { return palette_->trailingButtonFrame(); }
    // The choice between leaving and clearing is made here, before the call is queued, so it
    // matches the name the button had at the press.
    std::function<void(PopupSearchPaletteView&)> pressed() const override {
        if (palette_->model().query().empty()) return [](PopupSearchPaletteView& p) { p.model().exitSearch(); };
        return [](PopupSearchPaletteView& p) { p.model().setQuery({}); };
    }
    QString keyBinding() const override { return palette_->model().query().empty() ? QStringLiteral("Escape") : QString(); }
};

/// One of the footer's badges, by its place.
class FooterButton final : public DrawnPart {
public:
    FooterButton(PopupSearchPaletteView* palette, std::size_t index) : DrawnPart(palette), index_(index) {}

    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Name || !isValid()) return {};
        const auto& badge = palette_->footerBadges()[index_].badge;
        // A badge drawn without a title still needs a spoken name.
        return badge.title.empty() ? paletteText(core::L("Run with Shift")) : paletteText(badge.title);
    }
    QAccessible::Role role() const override { return QAccessible::Button; }

protected:
    // Badges can become fewer while this interface lives; its index then points past the end, and
    // `text` and `rect` answer empty instead of reading the list.
    bool exists() const override { return index_ < palette_->footerBadges().size(); }
    QRectF frame() const override { return palette_->footerBadges()[index_].frame; }
    std::function<void(PopupSearchPaletteView&)> pressed() const override {
        // The flag is copied out of the badge, so the queued call does not depend on the badge
        // still being there.
        return [replace = palette_->footerBadges()[index_].badge.replace](PopupSearchPaletteView& p) {
            p.model().runSelected(replace);
        };
    }
    QString keyBinding() const override {
        return palette_->footerBadges()[index_].badge.replace ? QStringLiteral("Shift+Return") : QStringLiteral("Return");
    }

private:
    std::size_t index_;
};

/// One row of the list, by its place; it answers nothing once the list has fewer rows.
class RowItem final : public DrawnPart {
public:
    RowItem(PopupSearchPaletteView* palette, QAccessibleInterface* list, int index)
        : DrawnPart(palette), list_(list), index_(index) {}

    // The parent is the list, not the palette as for the other parts. The plain pointer holds
    // because the list owns its rows and deletes them with itself.
    QAccessibleInterface* parent() const override { return palette_ ? list_ : nullptr; }
    QString text(QAccessible::Text kind) const override {
        if (!isValid()) return {};
        const auto row = palette_->model().row(index_);
        // A row without an entry is a prompt and is named by the prompt's title.
        if (kind == QAccessible::Name) return paletteText(row.entry ? row.entry->title : row.prompt->title);
        return {};
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        auto state = DrawnPart::state();
        if (!isValid()) return state;
        state.selectable = true;
        state.selected = index_ == palette_->model().selectedIndex();
        // A row scrolled out of the list's viewport remains a child and is only marked offscreen;
        // one partly in view is not.
        state.offscreen = !palette_->listViewport().intersects(frame());
        return state;
    }

protected:
    bool exists() const override { return index_ < palette_->model().rowCount(); }
    QRectF frame() const override { return palette_->rowFrame(index_); }
    std::function<void(PopupSearchPaletteView&)> pressed() const override {
        return [index = index_](PopupSearchPaletteView& p) { p.model().clickRow(index, false); };
    }
    // Indexes count from 0 and the keys from 1: row 2 answers Ctrl+3.
    QString keyBinding() const override {
        // The palette's own shortcut for its first nine rows.
        return PaletteRows::shortcutHint(index_) ? QStringLiteral("Ctrl+%1").arg(index_ + 1) : QString();
    }

private:
    QAccessibleInterface* list_;
    int index_;
};

/// The list of rows between the field and the footer; its description is the status line, or
/// the empty state's words when nothing matches.
class RowList final : public DrawnPart {
public:
    using DrawnPart::DrawnPart;

    // Checks the index against the model's present row count, then makes the row or returns the
    // one already made. The cast is needed because Qt's query is const while the row keeps its
    // parent as a mutable pointer.
    QAccessibleInterface* child(int index) const override {
        if (!isValid() || index < 0 || index >= palette_->model().rowCount()) return nullptr;
        return rows_.at(static_cast<std::size_t>(index), [this, index] {
            return new RowItem(palette_.data(), const_cast<RowList*>(this), index);
        });
    }
    int childCount() const override { return isValid() ? palette_->model().rowCount() : 0; }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto slot = rows_.slotOf(child);
        return slot ? static_cast<int>(*slot) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        if (!isValid()) return nullptr;
        const QPointF local = palette_->mapFromGlobal(QPoint(x, y));
        // A row's frame may reach beyond the visible list, so a point outside the viewport is
        // turned away before the frames are tried.
        if (!palette_->listViewport().contains(local)) return nullptr;
        for (const int index : palette_->rowsInView()) {
            if (palette_->rowFrame(index).contains(local)) return child(index);
        }
        return nullptr;
    }
    QString text(QAccessible::Text kind) const override {
        if (!isValid()) return {};
        if (kind == QAccessible::Name) return paletteText(core::L("Search results"));
        if (kind != QAccessible::Description) return {};
        const auto& model = palette_->model();
        if (model.rowCount() > 0) return paletteText(PaletteRows::statusText(model.rowCount()));
        return paletteText(PaletteRows::emptyStateTitle(model.query()) + ". " + PaletteRows::emptyStateHint());
    }
    QAccessible::Role role() const override { return QAccessible::List; }

    /// The rows stand anew (a new query or scope): the interfaces made for the old ones go.
    void dropRows() { rows_.drop(); }
    // Unlike `child`, makes nothing: a row no client has asked for needs no word about losing its
    // selection. A negative index means no row was selected.
    QAccessibleInterface* madeRow(int index) const { return index >= 0 ? rows_.made(static_cast<std::size_t>(index)) : nullptr; }

protected:
    QRectF frame() const override { return palette_->listViewport(); }
    bool pressable() const override { return false; }

private:
    mutable MadeChildren rows_;
};

/// The palette itself: its field (a widget of its own), then the drawn parts.
class PaletteAccessible final : public QAccessibleWidget {
public:
    explicit PaletteAccessible(PopupSearchPaletteView* palette) : QAccessibleWidget(palette, QAccessible::Grouping) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return paletteText(core::L("Search actions"));
        return QAccessibleWidget::text(kind);
    }
    int childCount() const override { return QAccessibleWidget::childCount() + partCount(); }
    // Widget children come first, drawn parts after them. With one widget child, index 1 is the
    // trailing button, 2 the list and 3 the first footer badge (part 2, badge 0).
    QAccessibleInterface* child(int index) const override {
        const int widgets = QAccessibleWidget::childCount();
        if (index < widgets) return QAccessibleWidget::child(index);
        const int part = index - widgets;
        if (part >= partCount()) return nullptr;
        return parts_.at(static_cast<std::size_t>(part), [this, part]() -> QAccessibleInterface* {
            auto* view = palette();
            if (part == trailingSlot) return new TrailingButton(view);
            if (part == listSlot) return new RowList(view);
            return new FooterButton(view, static_cast<std::size_t>(part - firstBadgeSlot));
        });
    }
    // Drawn parts are looked up among those made here; anything else is left to the base class,
    // which knows the child widgets.
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (const auto slot = parts_.slotOf(child)) return QAccessibleWidget::childCount() + static_cast<int>(*slot);
        return QAccessibleWidget::indexOfChild(child);
    }
    // Drawn parts are no widgets, so each child's own rectangle is tried in order. A point in the
    // list yields the list, whose own `childAt` finds the row.
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i) {
            auto* found = child(i);
            if (found && found->rect().contains(x, y)) return found;
        }
        return nullptr;
    }

    /// Tells what changed since the last call: new rows, another selected row.
    void modelChanged() {
        const auto& model = palette()->model();
        const auto scope = model.scope();
        // Query, scope and row count stand for the set of rows; a scope without a parent counts as
        // an empty id. At the first call `shownRows_` holds nothing, so the rows count as new.
        auto rows = std::make_tuple(model.query(), scope && scope->parent ? scope->parent->id() : std::string(),
                                    model.rowCount());
        // The list slot always holds a `RowList` and lies within the fixed parts, so the cast
        // holds and the result is not null.
        auto* list = static_cast<RowList*>(child(QAccessibleWidget::childCount() + listSlot));
        const bool newRows = rows != shownRows_;
        if (newRows) {
            shownRows_ = std::move(rows);
            // Dropped before the events go out, so a client that asks for children in response
            // gets rows made for the new list.
            list->dropRows();
            QAccessibleEvent reorder(list, QAccessible::ObjectReorder);
            QAccessible::updateAccessibility(&reorder);
            QAccessibleEvent described(list, QAccessible::DescriptionChanged);
            QAccessible::updateAccessibility(&described);
        }
        const int selected = model.selectedIndex();
        // New rows are announced with their selection even at an unchanged index: after another
        // query, selected row 0 is a different row 0.
        if (!newRows && selected == shownSelected_) return;
        // With new rows the old row's interface is already deleted, so there is nothing left to
        // unselect.
        if (!newRows) {
            if (auto* old = list->madeRow(shownSelected_)) {
                QAccessibleEvent unselected(old, QAccessible::SelectionRemove);
                QAccessible::updateAccessibility(&unselected);
            }
        }
        shownSelected_ = selected;
        // Makes the row if need be, since the event must name an interface. A selected index
        // outside the rows gives null and no event.
        if (auto* now = list->child(selected)) {
            QAccessibleEvent chosen(now, QAccessible::Selection);
            QAccessible::updateAccessibility(&chosen);
        }
    }

private:
    static constexpr int trailingSlot = 0;
    static constexpr int listSlot = 1;
    // Also the number of fixed parts, which `partCount` relies on: two badges make four parts. The
    // badges come last because their number varies, so the slots before them never shift.
    static constexpr int firstBadgeSlot = 2;

    PopupSearchPaletteView* palette() const { return static_cast<PopupSearchPaletteView*>(widget()); }
    int partCount() const { return firstBadgeSlot + static_cast<int>(palette()->footerBadges().size()); }

    // Mutable because the const queries fill it on demand.
    mutable MadeChildren parts_;
    std::optional<std::tuple<std::string, std::string, int>> shownRows_;
    int shownSelected_ = -1;
};

// Qt offers objects of other classes here too; null leaves them to other factories. The name
// carries the namespace because the meta-object's class name does.
QAccessibleInterface* paletteFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("app::PopupSearchPaletteView")) {
        if (auto* palette = qobject_cast<PopupSearchPaletteView*>(object)) return new PaletteAccessible(palette);
    }
    return nullptr;
}

}  // namespace

void PopupPaletteAccessible::install() {
    // The function-local static runs the installation once, however often this is called.
    static const bool installed = [] {
        QAccessible::installFactory(paletteFactory);
        return true;
    }();
    (void)installed;
}

void PopupPaletteAccessible::changed(PopupSearchPaletteView& palette) {
    // With no assistive technology listening, no interfaces are built just to report a change.
    if (!QAccessible::isActive()) return;
    // The cast skips the palette if another kind of interface answers for it.
    if (auto* accessible = dynamic_cast<PaletteAccessible*>(QAccessible::queryAccessibleInterface(&palette))) {
        accessible->modelChanged();
    }
}

}  // namespace app
