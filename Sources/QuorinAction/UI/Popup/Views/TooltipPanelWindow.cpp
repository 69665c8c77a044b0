/*
 * Measures, places and fades one tooltip window. layout gives the bubble's size, setFrame places
 * it and orderFront shows it, each creating the window if needed, while hiding, querying and
 * opacity calls do not. During a fade alpha_ already holds the target and opacity_ follows what is
 * shown. Both setAlpha and animateAlpha first end a running fade, so its completion runs before
 * the new value is taken.
 */
#include "QuorinAction/UI/Popup/Views/TooltipPanelWindow.hpp"

#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <utility>

#include "QuorinAction/UI/Popup/Model/TooltipPlacer.hpp"
#include "QuorinAction/UI/Popup/Views/PopupFloatingWindow.hpp"
#include "QuorinAction/UI/Popup/Views/PopupTooltipView.hpp"

namespace app {

namespace {

constexpr double bubbleRadius = 5;

}  // namespace

TooltipPanelWindow::TooltipPanelWindow(WindowLayer* layer, std::function<bool()> reduceMotion)
    : layer_(layer), reduceMotion_(std::move(reduceMotion)) {}

TooltipPanelWindow::~TooltipPanelWindow() {
    if (animation_) animation_->stop();
}

void TooltipPanelWindow::ensureWindow() {
    if (window_) return;
    window_ = std::make_unique<PopupFloatingWindow>(QStringLiteral("Velloq Tooltip"), layer_);
    auto* holder = new QWidget;
    holder->setAttribute(Qt::WA_TranslucentBackground);
    holder->setAttribute(Qt::WA_TransparentForMouseEvents);
    view_ = new PopupTooltipView(holder);
    window_->setContent(holder);
    // No click is ever taken: the input shape stays empty.
    window_->setClickableRegion({});
}

// Returns the bubble's size alone; the frame given to setFrame must add the shadow margin on every
// side.
core::Size TooltipPanelWindow::layout(const Content& content) {
    ensureWindow();
    view_->setContent(content.text, content.effectiveTheme, content.isDark, content.maxWidth);
    const auto size = view_->sizeHint();
    view_->resize(size);
    return {static_cast<double>(size.width()), static_cast<double>(size.height())};
}

void TooltipPanelWindow::setFrame(const core::Rect& frame) {
    ensureWindow();
    window_->setFrame(frame);
    const double m = TooltipPlacer::shadowMargin;
    // Clamped so that a frame narrower than two margins gives no negative size. Were the margin
    // 10, a 120 by 50 frame would give a 100 by 30 bubble.
    const QRectF bubble(m, m, std::max(0.0, frame.size.width - 2 * m), std::max(0.0, frame.size.height - 2 * m));
    view_->setGeometry(bubble.toAlignedRect());
    QPainterPath path;
    path.addRoundedRect(bubble, bubbleRadius, bubbleRadius);
    window_->setSurfaceShape(QRegion(path.toFillPolygon().toPolygon()));
}

bool TooltipPanelWindow::isVisible() const { return window_ && window_->isVisible(); }

void TooltipPanelWindow::orderFront() {
    ensureWindow();
    window_->orderFront();  // raised above the bar and the sub-bar
}

void TooltipPanelWindow::orderOut() {
    if (window_) window_->orderOut();
}

void TooltipPanelWindow::setAlpha(double alpha) {
    finishAnimation();
    alpha_ = std::clamp(alpha, 0.0, 1.0);
    showOpacity(alpha_);
}

void TooltipPanelWindow::showOpacity(double opacity) {
    opacity_ = opacity;
    if (window_) window_->setWindowOpacity(opacity);
}

void TooltipPanelWindow::finishAnimation() {
    if (animation_) animation_->stop();
    // Stopping a fade early does not emit finished, so its completion runs here, taken out of the
    // member first so that it runs only once.
    if (auto completion = std::exchange(completion_, nullptr)) completion();
}

void TooltipPanelWindow::animateAlpha(double target, double seconds, std::function<void()> completion) {
    finishAnimation();  // the fade it replaces ends where it stands, its completion told
    target = std::clamp(target, 0.0, 1.0);
    alpha_ = target;  // the model value changes at once; the window follows over the fade
    // The negated test makes NaN seconds instant too; reduceMotion_ is asked only for a timed fade
    // of a visible window.
    const bool instant = !(seconds > 0) || !isVisible() || (reduceMotion_ && reduceMotion_());
    if (instant || opacity_ == target) {
        showOpacity(target);
        if (completion) completion();
        return;
    }
    if (!animation_) {
        animation_ = std::make_unique<QVariantAnimation>();
        QObject::connect(animation_.get(), &QVariantAnimation::valueChanged, animation_.get(),
                         [this](const QVariant& value) { showOpacity(value.toDouble()); });
        QObject::connect(animation_.get(), &QVariantAnimation::finished, animation_.get(), [this] {
            if (auto done = std::exchange(completion_, nullptr)) done();
        });
    }
    // Stored before start, because a duration that rounds to 0 ms finishes inside start and would
    // miss its completion.
    completion_ = std::move(completion);
    // Starts from the opacity on screen to avoid a jump: a fade in interrupted at 0.4 fades out
    // from 0.4.
    animation_->setStartValue(opacity_);
    animation_->setEndValue(target);
    animation_->setDuration(static_cast<int>(std::lround(seconds * 1000)));
    animation_->start();
}

}  // namespace app
