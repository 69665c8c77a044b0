// The drawn bar as the application makes it after start, bound to a showing of twelve icon
// actions, with a hook that notes the bar's paint after a show. Shared by the benchmarks that
// time the bar's first paint. Like the application's, its panel sets its input shape through
// the X11 window layer and draws translucency only while a compositing manager runs.
#pragma once

#include <QEvent>
#include <QObject>
#include <QWindow>

#include <memory>
#include <string>

#include "AppTests/UI/Popup/Support/LayerLook.hpp"
#include "Core/Actions/Action.hpp"
#include "QuorinAction/Platform/Linux/Input/X11WindowLayer.hpp"
#include "QuorinAction/UI/Popup/Model/PopupModeStore.hpp"
#include "QuorinAction/UI/Popup/Views/PopupPanelWindow.hpp"
#include "QuorinAction/UI/Popup/Views/PopupRootView.hpp"
#include "QuorinAction/UI/Popup/Views/QtTextMeasurer.hpp"

namespace benchsupport {

class IconAction final : public core::Action {
public:
    IconAction(std::string id, std::string symbol) : id_(std::move(id)), symbol_(std::move(symbol)) {}
    std::string id() const override { return id_; }
    std::string title() const override { return id_; }
    core::ActionIcon icon() const override { return core::ActionIcon::symbol(symbol_); }
    bool isEnabled(const core::ActionContext&) const override { return true; }
    core::ActionResult perform(const core::ActionContext&) const override { return core::result::Success{}; }

private:
    std::string id_, symbol_;
};

using Presenter = testsupport::TitlePresenter;
using testsupport::LayerLook;

/// Notes a paint of the bar, or a request for one, after the show.
class PaintWatch final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        const auto type = event->type();
        if (type == QEvent::Paint || type == QEvent::UpdateLater || type == QEvent::UpdateRequest) pending = true;
        return false;
    }
    bool pending = false;
};

/// Needs a QApplication.
struct DrawnBar {
    DrawnBar() {
        panel = std::make_unique<app::PopupPanelWindow>(&layer);
        root = new app::PopupRootView({&presenter, std::make_shared<app::QtTextMeasurer>(), look, {}, {}}, nullptr);
        panel->setContentWidget(root);
        panel->window().winId();
        const char* symbols[] = {"doc.on.doc", "scissors", "magnifyingglass", "book",   "calendar", "textformat",
                                 "number",     "globe",    "folder",          "sparkles", "star",   "bolt"};
        for (int i = 0; i < 12; ++i) {
            showing.actions.push_back(std::make_shared<IconAction>("a" + std::to_string(i), symbols[i]));
        }
        showing.callbacks = std::make_shared<app::PopupBarCallbacks>();
        root->bar().installEventFilter(&watch);
    }
    /// Binds the showing and places the panel at `x`, `y`, not yet shown.
    void place(double x, double y) {
        root->bind(*panel, store, showing);
        const auto size = root->fittingSize().value_or(core::Size{300, 85});
        panel->setFrame({{x, y}, size}, true);
    }
    /// Orders the placed panel front; its paint follows.
    void orderFront() {
        watch.pending = false;
        panel->orderFrontWithoutActivation();
    }
    bool painted() const { return watch.pending && panel->window().windowHandle()->isExposed(); }
    void hide() { panel->orderOut(); }

    Presenter presenter;
    app::X11WindowLayer layer;
    std::shared_ptr<LayerLook> look = std::make_shared<LayerLook>(layer);
    app::PopupModeStore store;
    app::PopupShowing showing;
    std::unique_ptr<app::PopupPanelWindow> panel;
    app::PopupRootView* root = nullptr;
    PaintWatch watch;
};

}  // namespace benchsupport
