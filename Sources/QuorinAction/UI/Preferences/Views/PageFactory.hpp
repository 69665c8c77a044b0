#pragma once

#include <QWidget>

#include "QuorinAction/UI/Preferences/Controllers/PreferencesPorts.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsPage.hpp"

namespace app {

class PreferencesRoot;
class SettingsRouter;

/// Builds the view of every page: one exhaustive visit, so a new page case does not build
/// until it has a view. Pages borrow the services, the router and the root (the enablement
/// sets, the Actions page's selection and query, the shown package's details), which outlive
/// them.
struct PageFactory {
    PreferencesServices& services;
    SettingsRouter& router;
    PreferencesRoot& root;

    QWidget* make(const SettingsPage& page) const;
};

}  // namespace app
