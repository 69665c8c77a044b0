#pragma once

#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Core/System/Clock.hpp"
#include "Core/System/Subject.hpp"
#include "QuorinAction/UI/Popup/Model/PaletteFade.hpp"
#include "QuorinAction/UI/Popup/Model/PaletteRows.hpp"
#include "QuorinAction/UI/Popup/Model/PopupSearchModel.hpp"
#include "QuorinAction/UI/Popup/Views/QtTextMeasurer.hpp"

class QLineEdit;

namespace app {

/// The search palette's card: the search field row, the result list (only the rows in view are
/// laid out and painted), prompt rows, the empty state, the status line and the footer badges.
/// A fixed 340 x 276 card; the host places it and draws nothing over it. It takes the keyboard
/// only while its field has focus, and never selects text in the field itself, so it writes
/// neither PRIMARY nor CLIPBOARD. It follows the store's scope (a new group rebuilds the index),
/// inline results and paste answer. Pressing or releasing Ctrl cross-fades the rows' inline
/// results and hints, and the footer cross-fades between the action and the AI badges; with
/// reduced motion both change at once. Main thread.
class PopupSearchPaletteView final : public QWidget {
    Q_OBJECT

public:
    struct Look {
        std::string effectiveTheme = "light";  // "glass", "light" or "dark"
        bool dark = false;                     // the colour scheme
        std::filesystem::path customIconsDirectory;
        /// Steps the fades; none: the process's clock.
        std::shared_ptr<core::Clock> clock;
        /// Whether the desktop asks for reduced motion, read when a fade starts; none: never.
        std::function<bool()> reduceMotion;
    };

    /// A footer badge where it is drawn.
    struct PlacedBadge {
        PaletteRows::FooterBadge badge;
        QRectF frame;
    };

    /// A look shown in a place, with its opacity now; a place shows two while they cross-fade.
    struct Shown {
        std::string text;
        double opacity = 1;

        bool operator==(const Shown&) const = default;
    };

    PopupSearchPaletteView(PopupSearchModel::Inputs inputs, const core::ActionPresenting& presenter,
                           const PopupModeStore& store, const PalettePromptSource& prompts,
                           PopupSearchCallbacks callbacks, const PaletteIndexCache* cache, Look look,
                           QWidget* parent = nullptr);
    ~PopupSearchPaletteView() override;

    PopupSearchModel& model() { return *model_; }
    QLineEdit& field() { return *field_; }
    /// Gives the field the keyboard; reads whether Ctrl is held now.
    void focusField();
    /// Row 1 to 9, as the palette-row shortcuts ask; false when it does not exist.
    bool runRow(int row) { return model_->runRow(row); }
    /// The shared pointer location in this widget's coordinates; none when it left.
    void setPointerLocation(std::optional<QPointF> location);
    /// The list's scroll offset, in points from its top.
    double scrollOffset() const { return offset_; }
    /// The rows laid out on the last layout, in view order.
    const std::vector<int>& rowsInView() const { return rowsInView_; }
    /// The frames of the hover targets, in this widget's coordinates.
    QRectF targetFrame(const SearchHoverTarget& target) const;

    /// What row `index` shows after its title (its inline result or its hint chip).
    std::vector<Shown> accessoriesShown(int index) const;
    /// The footer badges, each as its title and shortcut joined by a space (the shortcut alone
    /// without a title).
    std::vector<Shown> footerShown() const;
    bool isFading() const { return commandFade_.isRunning() || footerFade_.isRunning(); }

    // Where the drawn parts stand, in this widget's coordinates (for assistive technology).
    /// The list between the field row and the bottom bar.
    QRectF listViewport() const;
    /// The esc button, or the clear button while a query is typed.
    QRectF trailingButtonFrame() const;
    const std::vector<PlacedBadge>& footerBadges() const { return badges_; }
    /// The frame of row `index` as the list scrolls now (outside the viewport when scrolled off).
    QRectF rowFrame(int index) const;

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Accessory {
        QString text;
        bool chip = false;
    };
    /// Row `index`'s accessory with Ctrl held or not.
    Accessory accessory(int index, bool commandHeld) const;
    /// The accessory looks of row `index` with their opacities, the outgoing one first.
    std::vector<std::pair<Accessory, double>> accessoryLooks(int index) const;
    /// The footer badges with their opacities, the outgoing ones first.
    std::vector<std::pair<const PlacedBadge*, double>> badgeLooks() const;
    void modelChanged();
    void layOut();
    void placeField();

    QtTextMeasurer measurer_;
    PaletteRowMeasure measure_;
    const PopupModeStore& store_;
    const PalettePromptSource& prompts_;
    const core::ActionPresenting& presenter_;
    Look look_;
    std::unique_ptr<PopupSearchModel> model_;
    QLineEdit* field_ = nullptr;
    double offset_ = 0;
    std::vector<int> rowsInView_;
    std::vector<PlacedBadge> badges_;
    std::vector<PlacedBadge> outgoingBadges_;  // what the footer fades from
    bool shownCommand_ = false;
    bool shownSelectedAI_ = false;
    PaletteFade commandFade_;
    PaletteFade footerFade_;
    bool syncing_ = false;
    std::vector<core::Subscription> subscriptions_;
};

}  // namespace app
