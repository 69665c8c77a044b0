#pragma once

#include <QWidget>

#include "QuorinAction/UI/Preferences/Model/SettingsPage.hpp"

namespace app {

/// Stands for a page whose own view is not built yet: its symbol and its title, centred.
class SettingsPlaceholderPage final : public QWidget {
    Q_OBJECT

public:
    explicit SettingsPlaceholderPage(const SettingsPage& page, QWidget* parent = nullptr);

    /// The page's static title, else its id (a payload page has no title of its own).
    static QString title(const SettingsPage& page);
};

}  // namespace app
