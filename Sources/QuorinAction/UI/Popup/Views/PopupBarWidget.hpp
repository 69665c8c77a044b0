#pragma once

#include <QColor>
#include <QFont>
#include <QRawFont>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/System/Subject.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupPorts.hpp"
#include "QuorinAction/UI/Popup/Model/ContextualActionMemo.hpp"
#include "QuorinAction/UI/Popup/Model/PopupBarLayout.hpp"
#include "QuorinAction/UI/Popup/Model/PopupHoverTarget.hpp"
#include "QuorinAction/UI/Popup/Views/PopupCardChromePainter.hpp"
#include "QuorinAction/UI/Popup/Views/ShapedLabel.hpp"
#include "QuorinAction/UI/Popup/Views/WordShaper.hpp"

class QVariantAnimation;

namespace app {

class PopupDesktopLook;
class TextMeasurer;
class TooltipTiming;

/// The action bar in actions mode: the contextual island, the paged standard island with its
/// chevrons and search button, or the word-completion strip, custom-painted inside the 28-pixel
/// transparent margin. One widget lives for the process and is rebound per showing, every view
/// state starting over. It reports clicks, hover, dwell and tooltips through the showing's
/// callbacks and never performs an action. Main thread.
class PopupBarWidget final : public QWidget {
    Q_OBJECT

public:
    struct Environment {
        const core::ActionPresenting* presenter = nullptr;
        std::shared_ptr<TextMeasurer> measurer;
        std::shared_ptr<PopupDesktopLook> look;
        std::filesystem::path customIconsDirectory;
        /// The desktop's accent colour (hovered buttons).
        std::function<QColor()> accent;
    };

    /// One drawn element: a button, chevron or the search button, with its frame in the
    /// widget's coordinates (which are the panel's content coordinates).
    struct Element {
        enum class Kind { action, completion, chevron, search };
        Kind kind = Kind::action;
        PopupHoverTarget target;
        QRectF frame;
        core::ActionPtr action;  // kind action
        std::string word;        // kind completion
        double wordWidth = 0;    // kind completion: the word's measured width

        /// The element under a point, or the one a hover target names; null when none.
        static const Element* at(const std::vector<Element>& elements, QPointF point);
        static const Element* named(const std::vector<Element>& elements, const PopupHoverTarget& target);
    };

    explicit PopupBarWidget(Environment environment, QWidget* parent = nullptr);
    ~PopupBarWidget() override;

    /// Binds the widget to a showing with the settings read now; page, hover, completions and
    /// tooltip state start over.
    void bind(PopupModeStore& store, const PopupShowing& showing, const PopupBarSettings& settings);
    /// Forgets the showing (its store and callbacks).
    void unbind();
    /// The non-interactive preview: hover and tooltips are ignored, clicks behave as usual.
    void setStatic(bool isStatic) { isStatic_ = isStatic; }
    void setTooltipTiming(std::shared_ptr<TooltipTiming> timing);
    /// True while the controller publishes the pointer itself (`setPointerLocation`); the
    /// widget's own enter and leave events then only drive group dwells.
    void setUsesGlobalMouseMonitoring(bool uses) { usesGlobalMouseMonitoring_ = uses; }
    /// The pointer in the widget's coordinates, none when it is off the content.
    void setPointerLocation(std::optional<QPointF> location);
    /// The popup left actions mode or the widget goes away: the tooltip hides, a dwell stops.
    void leaveActionsMode();

    /// Called after the natural size changed (inline results, pages, completions).
    std::function<void()> onContentSizeChanged;

    QSize sizeHint() const override;
    const PopupBarLayout& layout() const { return layout_; }
    const std::vector<Element>& elements() const { return elements_; }
    /// The rounded cards drawn: the contextual and the standard island, or the strip.
    const std::vector<QRectF>& islands() const { return islands_; }
    std::optional<QRectF> frameOf(const PopupHoverTarget& target) const;
    const std::optional<PopupHoverTarget>& hoveredTarget() const { return hoveredTarget_; }
    bool inCompletionMode() const { return !completions_.empty() && showingCompletions_; }
    const std::vector<std::string>& completions() const { return completions_; }
    std::string effectiveTheme() const;
    bool isEffectivelyDark() const;

    /// What assistive technology calls an element: the action's display title (with its inline
    /// result), else the element's help text; empty when the layout has no such element.
    std::string accessibleName(const PopupHoverTarget& target) const;
    /// Clicks an element as the pointer would (also what the mouse does).
    void click(const PopupHoverTarget& target);

    /// While the view's own AI run is under way a glow sweeps the standard island's outline,
    /// left to right once every 1.3 seconds.
    void setProcessingAI(bool processing);
    bool isProcessingAI() const { return glow_ != nullptr; }
    /// Where the glow's highlight starts, in island widths from its left edge (-1 to 1); none
    /// without a glow.
    std::optional<double> glowOffset() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void relayout();
    const Element* elementAt(QPointF point) const;
    const Element* elementFor(const PopupHoverTarget& target) const;
    void updateHoveredTarget(std::optional<QPointF> location);
    void useLocalHoverFallback(const PopupHoverTarget& target, bool isHovering);
    void perViewHover(const Element* element);
    /// Asks for a group's dwell once per entry onto its button, whichever of the pointer paths
    /// reports the entry first.
    void requestGroupDwell(const Element& element);
    void cancelGroupDwell();
    void reportHoveredAction();
    void updateTooltip();
    core::Rect toCore(const QRectF& rect) const;
    double buttonWidthFor(const core::Action& action) const;
    /// The strip's words shaped in the strip's font, reusing the shapes kept for the same words.
    void shapeCompletions(double scale);
    /// A new completion word shaped in the strip's font.
    ShapedLabel shapedWord(const QString& text, Qt::LayoutDirection direction) const;
    void paintCompletion(QPainter& painter, const Element& element, const QFont& font) const;
    QColor restForeground() const;
    PopupCardChromePainter::Look chromeLook() const;

    Environment env_;
    PopupModeStore* store_ = nullptr;
    std::shared_ptr<const PopupBarCallbacks> callbacks_;
    std::shared_ptr<core::BarActionList> actions_;
    std::shared_ptr<PopupBarButtons> buttons_;  // over `actions_`
    core::ActionContext context_;
    std::string sessionID_;
    PopupBarSettings settings_;
    std::vector<core::Subscription> subscriptions_;
    std::shared_ptr<TooltipTiming> tooltipTiming_;
    bool isStatic_ = false;
    bool usesGlobalMouseMonitoring_ = false;

    // View state of one showing
    int currentPage_ = 0;
    std::optional<PopupHoverTarget> hoveredTarget_;
    bool showingCompletions_ = true;
    std::vector<std::string> completions_;
    /// A completion's word shaped for the strip, and what is drawn when it is too wide.
    struct CompletionLabel {
        ShapedLabel word;
        std::optional<ShapedLabel> elided;
    };
    // One for each of `completions_` once laid out. Shaping is most of what a strip costs, so the
    // shapes are made once and drawn as they are; the last strip's stay for a word that comes
    // again, and a shape whose font or direction is no longer the strip's is never drawn.
    std::vector<CompletionLabel> completionLabels_;
    QFont completionFont_;  // kept, so its font engine is looked up once, not for every word
    QRawFont completionRawFont_;                      // it as drawn, for the words its shaper shapes
    std::shared_ptr<const WordShaper> completionShaper_;  // of it; null when Qt's layout shapes
    /// What `completionLabels_` were made for in this showing: its later layouts (the paste
    /// answer, inline results) find them made, unless the scale, the direction or the
    /// application's font has changed since.
    struct ShapedFor {
        double scale;
        Qt::LayoutDirection direction;
        QFont applicationFont;
        bool operator==(const ShapedFor&) const = default;
    };
    std::optional<ShapedFor> completionsShapedFor_;
    std::optional<PopupHoverTarget> perViewHovered_;  // the element the widget's own events are over
    std::optional<PopupHoverTarget> dwellTarget_;     // the group button whose entry asked for its dwell
    std::optional<PopupHoverTarget> pressed_;

    PopupBarLayout layout_;
    ContextualActionMemo contextual_;
    std::vector<Element> elements_;
    std::vector<QRectF> islands_;
    QSize contentSize_;
    QVariantAnimation* glow_ = nullptr;  // the processing glow's sweep while it shows
};

}  // namespace app
