/*
 * Hosts the sub-bar's content view in a floating window and turns the panel calls into calls on
 * those two. Both are built together by the first call that needs them; until then the getters
 * answer with empty values, and hiding or clearing does nothing. New content goes to the view,
 * while a requested frame passes through the frame rule before it reaches the window. Either
 * change ends by pushing the input region and surface shape again, because both are derived from
 * the current window and view.
 */
#include "QuorinAction/UI/Popup/Views/SubBarPanelWindow.hpp"

#include "Core/Settings/SettingKeys.hpp"
#include "QuorinAction/UI/Popup/Model/PanelClickableRegion.hpp"
#include "QuorinAction/UI/Popup/Model/PopupPanelFrameRule.hpp"
#include "QuorinAction/UI/Popup/Model/RectGeometry.hpp"
#include "QuorinAction/UI/Popup/Views/PopupFloatingWindow.hpp"
#include "QuorinAction/UI/Popup/Views/PresenterTooltipTiming.hpp"
#include "QuorinAction/UI/Popup/Views/SubBarContentView.hpp"

namespace app {

SubBarPanelWindow::SubBarPanelWindow(Environment environment) : env_(std::move(environment)) {}

SubBarPanelWindow::~SubBarPanelWindow() = default;

void SubBarPanelWindow::ensureWindow() {
    if (window_) return;
    window_ = std::make_unique<PopupFloatingWindow>(QStringLiteral("Velloq Sub-bar"), env_.layer);
    view_ = new SubBarContentView(env_.view ? env_.view() : PopupBarWidget::Environment{});
    if (env_.clock) view_->setTooltipTiming(std::make_shared<PresenterTooltipTiming>(env_.clock));
    window_->setContent(view_);
    if (env_.hover) {
        // The feed's callbacks hold their own QPointer copies, so a location published after the
        // view is destroyed is dropped instead of reaching a dead widget.
        hover_ = HoverLocationFeed(
            *env_.hover,
            [view = view_](std::optional<QPointF> location) {
                if (view) view->setPointerLocation(location);
            },
            [view = view_](bool uses) {
                if (view) view->setUsesGlobalMouseMonitoring(uses);
            });
    }
}

void SubBarPanelWindow::present(Content content) {
    // Without a mode store nothing changes: the previous content stays, and no window is made.
    if (!content.modeStore) return;
    ensureWindow();
    SubBarViewCallbacks callbacks;
    // Assigns only the inherited controller callbacks; the view's own five follow one by one.
    static_cast<SubBarCallbacks&>(callbacks) = std::move(content.callbacks);
    callbacks.onHoverChange = std::move(content.onHoverChange);
    callbacks.onPaginationAnchor = std::move(content.onPaginationAnchor);
    callbacks.onContentSizeChange = std::move(content.onContentSizeChange);
    callbacks.onShowTooltip = std::move(content.onShowTooltip);
    callbacks.onHideTooltip = std::move(content.onHideTooltip);
    // Read at every present, so a changed bar width takes effect the next time content is shown.
    const int barWidth = static_cast<int>(env_.settings.get(core::SettingKeys::popupBarWidth()));
    view_->setContent(std::move(content.subActions), std::move(content.effectiveTheme),
                      content.isDark ? PopupColorScheme::dark : PopupColorScheme::light, content.scale,
                      std::move(content.context), *content.modeStore, barWidth, std::move(callbacks));
    view_->adjustSize();
    applyShapes();
}

void SubBarPanelWindow::removeContent() {
    if (view_) view_->clear();
}

core::Size SubBarPanelWindow::fittingSize() const {
    if (!view_) return {};
    const auto size = view_->sizeHint();
    return {static_cast<double>(size.width()), static_cast<double>(size.height())};
}

core::Rect SubBarPanelWindow::frame() const { return window_ ? window_->frame() : core::Rect{}; }

void SubBarPanelWindow::setFrame(const core::Rect& requested) {
    ensureWindow();
    const auto current = window_->frame();
    // The screen the panel is on, else the one the request lands on.
    const auto space = env_.screens ? env_.screens() : ScreenSpace{};
    // An empty current frame has no useful centre, so the first placement looks up the screen by
    // the requested frame instead.
    const auto screen = space.screenAtLogical(rect::center(rect::isEmpty(current) ? requested : current));
    const std::optional<core::Rect> workArea = screen ? std::optional(space.workArea(screen)) : std::nullopt;
    // The anchor is read only here, so setHorizontalAnchor has to come before the setFrame it
    // should affect.
    window_->setFrame(PopupPanelFrameRule::applySubBar(requested, current, anchor_, workArea));
    applyShapes();
}

void SubBarPanelWindow::applyShapes() {
    // Reads the window's size, so it must run after the frame has been set.
    if (!window_) return;
    // Clicks in the transparent margin reach the window beneath; the bar itself takes them.
    const auto clickable = PanelClickableRegion::inPanel(window_->frame().size);
    window_->setClickableRegion(rect::isEmpty(clickable) ? std::vector<core::Rect>{}
                                                         : std::vector<core::Rect>{clickable});
    if (view_) window_->setSurfaceShape(view_->surfaceRegion());
}

bool SubBarPanelWindow::isVisible() const { return window_ && window_->isVisible(); }

void SubBarPanelWindow::orderFrontWithoutActivation() {
    ensureWindow();
    window_->orderFront();
}

void SubBarPanelWindow::orderOut() {
    if (window_) window_->orderOut();
}

}  // namespace app
