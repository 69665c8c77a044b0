#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/Selection/Geometry.hpp"
#include "QuorinAction/QuorinKit/QuorinLanguage.hpp"
#include "QuorinAction/UI/Preferences/Model/QuorinPaneMemory.hpp"

namespace app {

/// One toolbar tab of the kit's tabbed settings window.
struct QuorinSettingsPane {
    std::string id;  // unique among the window's panes
    std::string title;
    std::string systemImage;
    core::Size contentSize;
};

/// The tab view and window a tabs controller drives (a Qt tab widget in a window).
class QuorinSettingsTabsPort {
public:
    virtual ~QuorinSettingsTabsPort() = default;
    /// Adds the pane's tab, its view fixed to the pane's content size.
    virtual void addTab(const QuorinSettingsPane& pane) = 0;
    /// Selects a tab without reporting it back.
    virtual void selectTab(std::size_t index) = 0;
    virtual bool isInWindow() const = 0;
    virtual bool isWindowVisible() const = 0;
    virtual void setTitle(const std::string& title) = 0;
    /// The window's content rectangle, top-left coordinates.
    virtual core::Rect contentRect() const = 0;
    virtual void setContentRect(const core::Rect& rect, bool animated) = 0;
};

/// The kit's own settings window logic: tabs built from panes, the last pane remembered in a
/// pane memory, the title and size following the selected pane. The application's Settings
/// window does not use it; it keeps only the pane memory. Main thread.
class QuorinSettingsTabsController final {
public:
    /// `panes` must not be empty.
    QuorinSettingsTabsController(std::string appName, std::vector<QuorinSettingsPane> panes, QuorinPaneMemory memory,
                                 QuorinSettingsTabsPort& port, std::function<bool()> reduceMotion = {});

    /// Builds the tabs and opens the remembered pane (the first when none is), storing it.
    void load();
    /// The tab view selected the tab at `index` (also while the tabs are built, which is ignored).
    void tabSelected(std::size_t index);
    void select(const std::string& paneID);
    std::string selectedPaneID() const;
    void setOnSelect(std::function<void(const std::string&)> onSelect) { onSelect_ = std::move(onSelect); }

    /// The window title: the kit's "%@ Settings" for a window of one pane, else the pane's title.
    static std::string windowTitle(const std::string& appName, const QuorinSettingsPane& pane, std::size_t paneCount,
                                   QuorinLanguage language);

private:
    void resizeWindow(core::Size size);

    std::string appName_;
    std::vector<QuorinSettingsPane> panes_;
    QuorinPaneMemory memory_;
    QuorinSettingsTabsPort& port_;
    std::function<bool()> reduceMotion_;
    std::function<void(const std::string&)> onSelect_;
    std::size_t selected_ = 0;
    bool isConfiguring_ = false;
};

}  // namespace app
