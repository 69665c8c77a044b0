#pragma once

#include <QWidget>

#include "QuorinAction/UI/Preferences/Controllers/PreferencesPorts.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsPage.hpp"

namespace app {

class SettingsRouter;

/// Builds the view of every page: one exhaustive visit, so a new page case does not build
/// until it has a view. Pages borrow the services and the router, which outlive them.
struct PageFactory {
    PreferencesServices& services;
    SettingsRouter& router;

    QWidget* make(const SettingsPage& page) const;
};

}  // namespace app
