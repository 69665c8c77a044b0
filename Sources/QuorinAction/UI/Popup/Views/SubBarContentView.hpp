#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/ActionContext.hpp"
#include "Core/Actions/ActionResult.hpp"
#include "Core/Actions/ActionResultDelivery.hpp"
#include "Core/System/Subject.hpp"
#include "QuorinAction/UI/Popup/Controllers/SubBarCallbacks.hpp"
#include "QuorinAction/UI/Popup/Model/PopupHorizontalAnchor.hpp"
#include "QuorinAction/UI/Popup/Model/PopupHoverTarget.hpp"
#include "QuorinAction/UI/Popup/Model/PopupThemeModel.hpp"
#include "QuorinAction/UI/Popup/Views/PopupBarWidget.hpp"

namespace app {

class PopupModeStore;
class TooltipTiming;

/// What the sub-bar's content reports: the controller's callbacks and the view's own; a
/// callback left empty is skipped. Frames are in the view's coordinates (the sub-bar window's
/// content).
struct SubBarViewCallbacks : SubBarCallbacks {
    /// The pointer entered (true) or left (false) the sub-bar.
    std::function<void(bool)> onHoverChange;
    std::function<void(PopupHorizontalAnchor)> onPaginationAnchor;
    std::function<void(core::Size)> onContentSizeChange;
    std::function<void(const std::string& text, core::Rect frame, const std::string& theme, bool dark)> onShowTooltip;
    std::function<void()> onHideTooltip;
};

/// The group sub-bar's content: the group's members as one paged row of buttons (icons, or
/// inline results as text) with paging chevrons at the trailing end, in the popup card chrome
/// inside the 28-pixel margin. Hover comes from `setPointerLocation` while the controller tracks
/// the pointer, else from the view's own events; tooltips go through its tooltip timing. Clicks
/// are reported in order and never performed here. Main thread.
class SubBarContentView final : public QWidget {
    Q_OBJECT

public:
    using Element = PopupBarWidget::Element;

    explicit SubBarContentView(PopupBarWidget::Environment environment, QWidget* parent = nullptr);
    ~SubBarContentView() override;

    /// Shows a group's members; page, hover and tooltip start over. `store` gives the inline
    /// results (and must outlive the content); `barWidthLevel` is "popupBarWidth".
    void setContent(core::ActionList subActions, std::string effectiveTheme, PopupColorScheme scheme, double scale,
                    core::ActionContext context, PopupModeStore& store, int barWidthLevel, SubBarViewCallbacks callbacks);
    void clear();
    void setTooltipTiming(std::shared_ptr<TooltipTiming> timing);
    void setUsesGlobalMouseMonitoring(bool uses) { usesGlobalMouseMonitoring_ = uses; }
    /// The pointer in the view's coordinates; none off the view.
    void setPointerLocation(std::optional<QPointF> location);

    const std::vector<Element>& elements() const { return elements_; }
    std::optional<QRectF> frameOf(const PopupHoverTarget& target) const;
    const std::optional<PopupHoverTarget>& hoveredTarget() const { return hoveredTarget_; }
    int currentPage() const { return currentPage_; }
    int totalPages() const { return pages_.empty() ? 1 : static_cast<int>(pages_.size()); }
    /// The visible surface (for the window's shape without a compositor).
    QRegion surfaceRegion() const;
    void click(const PopupHoverTarget& target);
    /// What assistive technology calls an element: the member's accessibility label, else the
    /// chevron's help text; empty when the layout has no such element.
    std::string accessibleName(const PopupHoverTarget& target) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void relayout();
    const Element* elementAt(QPointF point) const;
    const Element* elementFor(const PopupHoverTarget& target) const;
    void setHovered(std::optional<PopupHoverTarget> target);
    void updateTooltip();

    PopupBarWidget::Environment env_;
    core::ActionList subActions_;
    std::string effectiveTheme_ = "light";
    PopupColorScheme scheme_ = PopupColorScheme::light;
    double scale_ = 1;
    core::ActionContext context_;
    PopupModeStore* store_ = nullptr;
    int barWidthLevel_ = 3;
    std::shared_ptr<const SubBarViewCallbacks> callbacks_;
    std::shared_ptr<TooltipTiming> tooltipTiming_;
    core::Subscription inlineResults_;
    bool usesGlobalMouseMonitoring_ = false;

    int currentPage_ = 0;
    std::vector<core::ActionList> pages_;
    std::optional<PopupHoverTarget> hoveredTarget_;
    std::optional<PopupHoverTarget> pressed_;
    std::vector<Element> elements_;
    QRectF surface_;
    QSize contentSize_;
};

}  // namespace app
