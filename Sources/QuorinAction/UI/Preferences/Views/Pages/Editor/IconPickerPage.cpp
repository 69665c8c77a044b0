/*
 * Puts an IconPickerView into a scrolling settings page and binds it to the router's icon target.
 * The constructor builds the picker only if the target and both icon sources are there. Both ways
 * off the page, a choice or having nothing to show, end in router_.pop().
 */
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/IconPickerPage.hpp"

#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "Core/System/Localization.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PreferencesPorts.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/IconPickerView.hpp"
#include "QuorinAction/UI/Preferences/Views/SettingsScaffolding.hpp"

namespace app {

IconPickerPage::IconPickerPage(SettingsRouter& router, UnifiedIconProvider* catalogue, CustomIconManager* customIcons,
                               DesktopAppearance& appearance, QWidget* parent)
    : QWidget(parent), router_(router) {
    setObjectName(QStringLiteral("SettingsPage:iconPicker"));
    setAccessibleName(QString::fromStdString(core::L("Choose Icon")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const auto& target = router_.iconTarget();
    // Leaves picker_ null, which showEvent() takes as the sign to go back.
    if (!target || !catalogue || !customIcons) return;
    auto* pane = new QScrollArea(this);
    pane->setFrameShape(QFrame::NoFrame);
    pane->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    picker_ = new IconPickerView(*catalogue, *customIcons, *target, true, [this] { router_.pop(); }, appearance, content);
    column->addWidget(picker_);
    column->addStretch(1);
    pane->setWidget(content);
    applySettingsPaneWidth(pane, 560);
    layout->addWidget(pane);
}

IconPickerPage* IconPickerPage::make(PreferencesServices& services, SettingsRouter& router) {
    // An unset getter becomes a null pointer, which the constructor accepts.
    return new IconPickerPage(router, services.iconCatalogue ? services.iconCatalogue() : nullptr,
                              services.customIcons ? services.customIcons() : nullptr, DesktopAppearance::shared());
}

void IconPickerPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (picker_ || popped_) return;
    // Set before the pop is queued, so a second show event can't take another page off the path.
    // The timer is tied to this page and does nothing if the page is destroyed first.
    popped_ = true;
    // Not while the navigation stack is still putting this page on screen.
    QTimer::singleShot(0, this, [this] { router_.pop(); });
}

}  // namespace app
