#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Core/Actions/ActionContext.hpp"
#include "Core/Actions/ActionIcon.hpp"
#include "Core/Actions/FileOutputPayload.hpp"
#include "Core/Selection/Geometry.hpp"
#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/Clock.hpp"
#include "Core/System/Task.hpp"
#include "QuorinAction/AI/AIConversation.hpp"
#include "QuorinAction/UI/Popup/Model/PopupModeStore.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupPorts.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupShowingState.hpp"
#include "QuorinAction/UI/Popup/Controllers/ResultCardPorts.hpp"
#include "QuorinAction/UI/Popup/Model/PopupResizeGeometry.hpp"

namespace app {

/// The result card of the popup: entering it, fitting and keeping the panel on screen, the
/// user's drags and resizes (the size remembered in the settings), leaving it, its buttons and
/// the panel's light or dark look. Owned by the popup window controller, whose state it reaches
/// through `Host`. Geometry is in the logical pixels of the panel's screen, origin top-left.
/// Main thread only; deferred steps hold it weakly.
class ResultCardController final {
public:
    /// The surfaces the user can resize; only the card.
    enum class ResizableSurface { card };

    /// The popup window controller as the card sees it. The references are its members and
    /// outlive this object.
    struct Host {
        core::SettingsStore& settings;
        std::shared_ptr<core::Clock> clock;
        PopupModeStore& store;
        /// Its session, selection, streaming task and the card's moved flag.
        PopupShowingState& showing;
        std::function<PopupPanelPort*()> panel;
        std::shared_ptr<PopupScreens> screens;
        /// The work area of the panel's screen, else the primary one's, else 800 x 600.
        std::function<core::Rect()> screenBounds;
        /// The hosted view's fitting size; none without content.
        std::function<std::optional<core::Size>()> fittingSize;
        /// The pointer in logical pixels.
        std::function<core::Point()> pointerLocation;
        std::function<void()> enterKeyMode;
        std::function<void()> exitKeyMode;
        std::function<void(bool)> setPaletteRowsActive;
        /// Hides the toast when one shows.
        std::function<void()> hideToast;
        /// Gives the keyboard back to the application of the selection while Velloq is active.
        std::function<void()> reactivatePrevious;
        std::function<void()> hidePopup;
        /// Makes the card's editable field the panel's first responder; false when there is none.
        std::function<bool()> focusCardField;
        /// None: card buttons that need the delivery do nothing but log.
        std::shared_ptr<CardEffectDelivery> delivery = nullptr;
        /// None: the panel keeps its look.
        std::shared_ptr<PopupAppearancePort> appearance = nullptr;
    };

    struct DragAnchor {
        core::Point mouse;
        core::Point origin;
    };
    struct ResizeAnchor {
        core::Point mouse;
        core::Size size;
        ResizableSurface surface;
    };

    explicit ResultCardController(Host host);
    ResultCardController(const ResultCardController&) = delete;
    ResultCardController& operator=(const ResultCardController&) = delete;

    static core::Size minSize(ResizableSurface surface);
    /// The card inside a panel: 56 pixels smaller each way (the shadow margins).
    static core::Size cardSize(core::Size panelSize);

    /// Shows or updates the card; a result of another session is dropped.
    void showResultCard(std::string text, bool isError, std::string title, std::optional<core::ActionIcon> icon,
                        bool isStreaming, const std::string& session, std::optional<std::string> originalText,
                        bool overrideOriginal, bool canFollowUp, std::optional<core::FileOutputPayload> file);
    void fitPanelToContent();
    void resizePanel(core::Size size);
    void keepPanelOnScreen();
    /// `keepPanelOnScreen` on the next main-queue turn and again 0.05 s later.
    void scheduleKeepPanelOnScreen();
    void handleCardDrag(ResultCardDragPhase phase, std::optional<core::Point> mouseLocation);
    void handleResize(PopupResizeEdge edge, ResultCardDragPhase phase, std::optional<core::Point> mouseLocation);
    void applySize(core::Size size, ResizableSurface surface, PopupPanelPort& panel);
    /// The stored size fitted to the screen; none when none usable is stored.
    std::optional<core::Size> rememberedSize(ResizableSurface surface, std::optional<core::Rect> screenFrame) const;
    void exitContent();
    void performCardEffect(const core::ActionResult& result);
    void syncPanelAppearance(PopupPanelPort& panel);

    std::optional<ResizableSurface> resizableSurface() const;

    // The card's AI state, which the AI runs and the popup's teardown share.
    std::optional<ResultCardPayload>& refiningPrevious() { return refiningPrevious_; }
    std::optional<AIConversation>& cardConversation() { return cardConversation_; }
    const std::optional<DragAnchor>& cardDragAnchor() const { return cardDragAnchor_; }
    const std::optional<ResizeAnchor>& resizeAnchor() const { return resizeAnchor_; }
    /// What hiding the popup clears.
    void reset();

private:
    template <typename Body>
    auto weakly(Body body) const;
    core::Point mouseOr(std::optional<core::Point> location) const;

    Host h_;
    std::optional<DragAnchor> cardDragAnchor_;
    std::optional<ResizeAnchor> resizeAnchor_;
    std::optional<ResultCardPayload> refiningPrevious_;
    std::optional<AIConversation> cardConversation_;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace app
