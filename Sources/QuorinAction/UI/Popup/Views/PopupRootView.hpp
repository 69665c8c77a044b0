#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/Subject.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupPorts.hpp"
#include "QuorinAction/UI/Popup/Controllers/PopupViewAIRun.hpp"
#include "QuorinAction/UI/Popup/Views/PopupBarWidget.hpp"

namespace app {

class PopupPanelWindow;

/// The root view inside the popup panel: the action bar in actions mode, the search palette in
/// search mode, the result card in content mode, switched by the mode store. The palette and the
/// card are widgets made by factories it is given; until a factory is set it shows an empty
/// placeholder of the surface's size. It reports the content's size to the panel (a frame at
/// the same origin, through the panel's rule) whenever the surface's natural size changes.
/// Main thread.
class PopupRootView final : public QWidget, public PopupBarView {
    Q_OBJECT

public:
    /// Makes the palette or the card for a showing; the root view owns what it returns (a null
    /// widget shows the placeholder).
    using ContentFactory = std::function<QWidget*(PopupModeStore& store, const PopupShowing& showing)>;

    /// `settings` are read at every bind (theme, scale, widths, contextual actions); null reads
    /// the defaults.
    PopupRootView(PopupBarWidget::Environment environment, const core::SettingsStore* settings,
                  QWidget* parent = nullptr);
    ~PopupRootView() override;

    void setSearchContentFactory(ContentFactory factory) { searchFactory_ = std::move(factory); }
    void setCardContentFactory(ContentFactory factory) { cardFactory_ = std::move(factory); }
    /// The appearance preview: hover and tooltips off.
    void setStatic(bool isStatic);
    /// The view's own AI runs, for showings whose callbacks bring none: they stream through
    /// `ai` and report through the showing's callbacks, the bar glowing meanwhile. Without it
    /// the view runs no AI itself.
    void setAIService(AIServiceManager& ai, std::shared_ptr<core::Workers::Launcher> launcher = nullptr);
    PopupViewAIRun* aiRun() const { return aiRun_.get(); }

    PopupBarWidget& bar() { return *bar_; }
    /// The widget shown now (the bar, the palette, the card or a placeholder).
    QWidget* currentContent() const { return current_; }
    /// The visible surfaces (for the panel's shape without a compositor), in its coordinates.
    QRegion surfaceRegion() const;

    void bind(PopupPanelPort& panel, PopupModeStore& store, const PopupShowing& showing) override;
    std::optional<core::Size> fittingSize() const override;
    bool focusSearchField() override;

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void switchTo(PopupMode mode);
    void show(QWidget* content);
    void contentSizeChanged();

    PopupBarWidget* bar_;
    const core::SettingsStore* settings_;
    ContentFactory searchFactory_;
    ContentFactory cardFactory_;
    PopupPanelPort* panel_ = nullptr;
    PopupModeStore* store_ = nullptr;
    PopupShowing showing_;
    QWidget* current_ = nullptr;
    QWidget* surface_ = nullptr;  // the palette or card made for this showing (owned as a child)
    std::vector<core::Subscription> subscriptions_;
    std::optional<PopupMode> shownMode_;
    std::unique_ptr<PopupViewAIRun> aiRun_;
};

}  // namespace app
