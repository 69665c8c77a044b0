#pragma once

#include <QFrame>
#include <QListView>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>

#include "QuorinAction/UI/Preferences/Controllers/Editor/IconPickerController.hpp"

class QLabel;
class QStackedWidget;

namespace app {

class DesktopAppearance;
class IconGridModel;
class KitSearchField;
class QuorinButton;
class SegmentedControl;

/// One grid of icon cells (8 columns of 32-pixel cells, 4 apart), drawn only for the cells in
/// view. Enter, Space or a click chooses the cell under focus.
class IconGridView final : public QListView {
    Q_OBJECT

public:
    IconGridView(IconGridModel& model, std::function<std::string()> selected, std::filesystem::path customIconsDirectory,
                 DesktopAppearance& appearance, QWidget* parent = nullptr);

    IconGridModel& iconModel() const { return model_; }
    /// The height all rows take (no cap).
    int contentHeight() const;
    QRect cellRect(int row) const { return visualRect(model()->index(row, 0)); }

signals:
    void iconChosen(const std::string& id);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    IconGridModel& model_;
};

/// The icon picker: "Native Icons" (the icon theme's symbols, searched) and "Custom" (images the
/// user imported), the chosen string with "Reset" under them. It writes the choice into its
/// host's string and then calls `onSelect`. Main thread; the catalogue and the custom icons are
/// borrowed and outlive it.
class IconPickerView final : public QWidget {
    Q_OBJECT

public:
    /// Asks the user for an image file and calls back with it (not when cancelled).
    using FilePicker = std::function<void(QWidget* parent, std::function<void(const std::filesystem::path&)> chosen)>;

    IconPickerView(UnifiedIconProvider& catalogue, CustomIconManager& customIcons,
                   SettingsRouter::StringBinding selectedSymbol, bool fillsAvailableHeight,
                   std::function<void()> onSelect, DesktopAppearance& appearance, QWidget* parent = nullptr);
    ~IconPickerView() override;

    IconPickerController& controller() { return *controller_; }
    /// Replaces the open-file dialog (tests pick a file themselves).
    void setFilePicker(FilePicker picker) { filePicker_ = std::move(picker); }
    /// Runs the picker and imports what it gives.
    void chooseFile();

    SegmentedControl& tabs() const { return *tabs_; }
    KitSearchField* searchField() const { return search_; }
    IconGridView& symbolGrid() const { return *symbolGrid_; }
    IconGridView& savedGrid() const { return *savedGrid_; }
    QLabel& importError() const { return *importError_; }
    QuorinButton& resetButton() const { return *reset_; }
    /// The saved-icon grid's context menu entry.
    void deleteSavedIcon(const std::string& id) { controller_->deleteCustomIcon(id); }

private:
    QWidget* makeNativeTab();
    QWidget* makeCustomTab();
    QWidget* makeFooter();
    void refresh();
    void capHeight(IconGridView& grid, std::optional<double> cap);

    DesktopAppearance& appearance_;
    CustomIconManager& customIcons_;
    bool fills_;
    std::unique_ptr<IconPickerController> controller_;
    FilePicker filePicker_;
    SegmentedControl* tabs_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* loading_ = nullptr;
    KitSearchField* search_ = nullptr;
    IconGridModel* symbolModel_ = nullptr;
    IconGridModel* savedModel_ = nullptr;
    IconGridView* symbolGrid_ = nullptr;
    IconGridView* savedGrid_ = nullptr;
    QLabel* savedCount_ = nullptr;
    QWidget* savedEmpty_ = nullptr;
    QLabel* importError_ = nullptr;
    QWidget* footer_ = nullptr;
    QWidget* footerIcon_ = nullptr;
    QLabel* footerText_ = nullptr;
    QuorinButton* reset_ = nullptr;
    core::Subscription changes_;
};

/// The picker in a 320 × 320 popup under an anchor; it closes after a choice, or when the user
/// clicks outside or presses Escape.
class IconPickerPopover final : public QFrame {
    Q_OBJECT

public:
    IconPickerPopover(UnifiedIconProvider& catalogue, CustomIconManager& customIcons,
                      SettingsRouter::StringBinding selectedSymbol, std::function<void()> onSelect,
                      DesktopAppearance& appearance, QWidget* parent = nullptr);

    IconPickerView& picker() const { return *picker_; }
    /// Shows it below `anchor`, kept on the anchor's screen.
    void showBelow(QWidget* anchor);

signals:
    void closed();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    IconPickerView* picker_;
};

}  // namespace app
