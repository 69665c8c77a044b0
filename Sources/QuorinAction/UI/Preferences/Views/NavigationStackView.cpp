/*
 * Holds one widget per page of the current path and animates the change from one path to the next.
 * setPath compares the held keys with the new path, builds the pages it lacks, moves the dropped
 * ones to a leaving list, then either settles at once or starts an animation group whose end
 * settles. Every transition ends in settle, which discards the leaving widgets, removes the
 * opacity effects, fits the pages to the stack and shows only the top one. A path that arrives
 * during a transition first settles the old one, so the comparison starts from a stack at rest.
 */
#include "QuorinAction/UI/Preferences/Views/NavigationStackView.hpp"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

#include <algorithm>

#include "QuorinAction/UI/Preferences/Model/NavigationPathDiff.hpp"

namespace app {

namespace {

// Adds a move and a fade of one widget to the group, so both run side by side over the same time.
// The group owns the two animations; the widget owns the opacity effect, which lets settle delete
// it by clearing the widget's graphics effect.
void addStackSlide(QParallelAnimationGroup* group, QWidget* widget, QPoint from, QPoint to, double fromOpacity,
              double toOpacity) {
    widget->move(from);
    auto* slide = new QPropertyAnimation(widget, "pos", group);
    slide->setDuration(NavigationStackView::transitionMilliseconds);
    slide->setEasingCurve(QEasingCurve::InOutQuad);
    slide->setStartValue(from);
    slide->setEndValue(to);
    group->addAnimation(slide);
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(fromOpacity);
    widget->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", group);
    fade->setDuration(NavigationStackView::transitionMilliseconds);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    fade->setStartValue(fromOpacity);
    fade->setEndValue(toOpacity);
    group->addAnimation(fade);
}

}  // namespace

NavigationStackView::NavigationStackView(PageBuilder build, QWidget* parent)
    : QWidget(parent), build_(std::move(build)) {
    setObjectName("SettingsNavigationStack");
}

NavigationStackView::~NavigationStackView() = default;

QWidget* NavigationStackView::page(const std::string& key) const {
    const auto found = pages_.find(key);
    // Null stands both for an unknown key and for a page whose widget was destroyed elsewhere,
    // since the map holds guarded pointers.
    return found == pages_.end() ? nullptr : found->second.data();
}

QWidget* NavigationStackView::topPage() const { return order_.empty() ? nullptr : page(order_.back()); }

bool NavigationStackView::isAnimating() const { return animation_ != nullptr; }

void NavigationStackView::setPath(const SettingsPath& path, bool animated) {
    // Stopping a group before its end does not emit finished, so settle has to be called by hand
    // here.
    if (animation_) {
        animation_->stop();
        settle();
    }
    const auto diff = NavigationPathDiff::between(order_, path);
    // The old top and depth are read before the maps change; the transition below needs both.
    QWidget* previousTop = topPage();
    const auto previousDepth = order_.size();

    for (const auto& entry : diff.make) {
        QWidget* widget = build_(entry.page);
        widget->setParent(this);
        widget->setGeometry(rect());
        widget->hide();
        clearScrollBackgrounds(widget);
        widget->installEventFilter(this);
        pages_[entry.key] = widget;
    }
    for (const auto& key : diff.drop) {
        // A dropped page leaves the map but stays alive, so that it can still be animated out;
        // settle deletes it.
        leaving_.push_back(pages_[key]);
        pages_.erase(key);
    }
    order_ = diff.order;
    QWidget* top = topPage();
    // Later pages are drawn above earlier ones.
    for (const auto& key : order_) {
        if (auto* widget = page(key)) widget->raise();
    }

    // The first path has no previous top and appears without motion, and so does a change that
    // leaves the top page as it was.
    const bool runs = animated && !(reducedMotion_ && reducedMotion_()) && isVisible() && previousTop &&
                      previousTop != top;
    if (!runs) {
        settle();
        return;
    }
    auto* group = new QParallelAnimationGroup(this);
    const int width = this->width();
    const bool topIsNew = std::any_of(diff.make.begin(), diff.make.end(),
                                      [&](const auto& entry) { return entry.key == diff.top; });
    const bool previousLeaves = std::find(leaving_.begin(), leaving_.end(), previousTop) != leaving_.end();
    top->show();
    // A page that comes or goes above the bottom slides from or to the trailing edge; the
    // bottom page only fades; a page that stays moves 40 points aside while it is covered.
    if (topIsNew) {
        // With a width of 600, going from one page to two moves the new page from x 600 to 0 and
        // the old one from 0 to -40. Going back moves the lower page from -40 to 0 and the closed
        // one from 0 to 600.
        addStackSlide(group, top, {order_.size() == 1 ? 0 : width, 0}, {0, 0}, 0, 1);
    } else {
        addStackSlide(group, top, {-lowerPageOffset, 0}, {0, 0}, 0, 1);
    }
    if (previousLeaves) {
        addStackSlide(group, previousTop, {0, 0}, {previousDepth == 1 ? 0 : width, 0}, 1, 0);
        // Drawn at its old depth, above the page it uncovers.
        if (previousDepth > order_.size()) previousTop->raise();
    } else {
        addStackSlide(group, previousTop, {0, 0}, {-lowerPageOffset, 0}, 1, 0);
    }
    animation_ = group;
    connect(group, &QAbstractAnimation::finished, this, [this] { settle(); });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void NavigationStackView::settle() {
    if (animation_) {
        // Cuts the finished signal first, so the group that is being let go cannot settle the
        // stack a second time.
        animation_->disconnect(this);
        animation_ = nullptr;
    }
    for (auto& widget : leaving_) {
        if (!widget) continue;
        widget->hide();
        // Deletion waits for the event loop, because the path may have been changed from a handler
        // of the very page that leaves.
        widget->deleteLater();
    }
    leaving_.clear();
    QWidget* top = topPage();
    for (const auto& [key, widget] : pages_) {
        if (!widget) continue;
        widget->setGraphicsEffect(nullptr);
        // Undoes the slide's offset and catches up with any resize that resizeEvent skipped during
        // the transition.
        widget->setGeometry(rect());
        widget->setVisible(widget == top);
    }
    focusTop();
}

void NavigationStackView::focusTop() {
    QWidget* top = topPage();
    if (!top || !isVisible()) return;
    // Focus already inside the top page stays where it is.
    if (QWidget* focused = window()->focusWidget(); focused && top->isAncestorOf(focused)) return;
    // The first control of the new page takes the keyboard, else the page itself.
    for (QWidget* candidate = top->nextInFocusChain(); candidate && candidate != top;
         candidate = candidate->nextInFocusChain()) {
        if (!top->isAncestorOf(candidate)) break;
        if (candidate->isVisibleTo(top) && candidate->isEnabled() && (candidate->focusPolicy() & Qt::TabFocus)) {
            candidate->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    top->setFocus(Qt::OtherFocusReason);
}

void NavigationStackView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Setting the geometry now would fight the running slide; settle fits the pages afterwards.
    if (animation_) return;
    for (const auto& [key, widget] : pages_) {
        if (widget) widget->setGeometry(rect());
    }
}

bool NavigationStackView::eventFilter(QObject* watched, QEvent* event) {
    // Scroll areas a page makes after it was built (a section that appears) are cleared when
    // the page shows again.
    if (event->type() == QEvent::Show) {
        if (auto* widget = qobject_cast<QWidget*>(watched)) clearScrollBackgrounds(widget);
    }
    return QWidget::eventFilter(watched, event);
}

void NavigationStackView::clearScrollBackgrounds(QWidget* root) {
    auto areas = root->findChildren<QAbstractScrollArea*>();
    // findChildren looks only below the root, so a root that is itself a scroll area is added by
    // hand.
    if (auto* self = qobject_cast<QAbstractScrollArea*>(root)) areas.prepend(self);
    for (auto* area : areas) {
        area->setAutoFillBackground(false);
        area->viewport()->setAutoFillBackground(false);
        if (qobject_cast<QAbstractItemView*>(area)) {
            auto palette = area->palette();
            palette.setColor(QPalette::Base, Qt::transparent);
            area->setPalette(palette);
        }
    }
}

}  // namespace app
