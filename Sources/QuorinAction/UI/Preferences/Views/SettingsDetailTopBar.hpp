#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <vector>

#include "Core/System/Subject.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsToolbar.hpp"

class QLabel;
class QMenu;
class QHBoxLayout;

namespace app {

class DesktopAppearance;
class KitSearchField;
class PreferencesRoot;
class QuorinToggle;
class SettingsControlButton;
class SettingsRouter;
struct PreferencesToolbarModel;

/// The row at the top of the detail pane, 48 high: the back/forward capsule, the title of a
/// pushed page, and at the right the Actions page's search field, the page's switch, its add control (none, a button or an
/// "Add" menu) and its "…" menu. Holds no state: rebuilt from the router and the toolbar model
/// whenever either changes. Main thread.
class SettingsDetailTopBar final : public QWidget {
    Q_OBJECT

public:
    SettingsDetailTopBar(SettingsRouter& router, PreferencesToolbarModel& toolbar, PreferencesRoot& root,
                         DesktopAppearance& appearance, QWidget* parent = nullptr);
    ~SettingsDetailTopBar() override;

    void refresh();

    QAbstractButton* backButton() const;
    QAbstractButton* forwardButton() const;
    QLabel* titleLabel() const { return title_; }
    /// The switch's capsule; hidden without a page switch.
    QWidget* switchCapsule() const { return switchCapsule_; }
    QuorinToggle* pageSwitch() const { return switch_; }
    /// The Actions page's search; hidden on other pages.
    KitSearchField* searchField() const { return search_; }
    /// The add control: hidden without entries.
    SettingsControlButton* addControl() const { return add_; }
    SettingsControlButton* moreButton() const { return more_; }
    /// The menus as they open now (built on each opening).
    void fillAddMenu(QMenu& menu) const;
    void fillMoreMenu(QMenu& menu) const;

private:
    class Chevron;

    SettingsRouter& router_;
    PreferencesToolbarModel& toolbar_;
    PreferencesRoot& root_;
    DesktopAppearance& appearance_;
    Chevron* back_;
    Chevron* forward_;
    QLabel* title_;
    QWidget* switchCapsule_;
    QLabel* switchLabel_;
    QuorinToggle* switch_;
    SettingsControlButton* add_ = nullptr;
    SettingsControlButton* more_;
    QHBoxLayout* trailing_;
    KitSearchField* search_;
    std::vector<PreferencesPlusMenuItem> addItems_;
    std::vector<core::Subscription> subscriptions_;
};

}  // namespace app
