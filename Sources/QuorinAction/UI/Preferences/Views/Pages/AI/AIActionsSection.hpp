#pragma once

#include <QWidget>

#include <vector>

#include "QuorinAction/AI/AIActionPreset.hpp"

namespace app {

class AIServiceManager;
class AISettingsWatch;
class DesktopAppearance;
class QuorinButton;
class ReorderableRows;
class SettingsRouter;

/// The "AI Actions" section of the AI page: the presets in the order of the bar's AI Tools
/// group, each with its switch and the way to its page; dragging reorders them, "Reset
/// Defaults" brings back the eight defaults, all on. Dimmed and inert while AI is off. Main
/// thread; the manager, router and watch outlive it.
class AIActionsSection final : public QWidget {
    Q_OBJECT

public:
    AIActionsSection(AIServiceManager& manager, SettingsRouter& router, AISettingsWatch& watch,
                     DesktopAppearance& appearance, QWidget* parent = nullptr);

    ReorderableRows& rows() const { return *rows_; }
    QuorinButton& resetButton() const { return *reset_; }
    QWidget& addRow() const { return *add_; }

    /// Shows the stored list (rebuilt only when it changed) and the master switch's state.
    void refresh();

private:
    QWidget* makeRow(const AIActionPreset& preset);

    AIServiceManager& manager_;
    SettingsRouter& router_;
    DesktopAppearance& appearance_;
    ReorderableRows* rows_ = nullptr;
    QuorinButton* reset_ = nullptr;
    QWidget* add_ = nullptr;
    std::vector<AIActionPreset> shown_;
};

}  // namespace app
