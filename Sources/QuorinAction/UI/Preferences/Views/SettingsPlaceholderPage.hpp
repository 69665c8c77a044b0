#pragma once

#include <QLabel>
#include <QWidget>

#include <string>

#include "QuorinAction/UI/Preferences/Model/SettingsPage.hpp"

namespace app {

/// Stands for a page whose own view is not built yet: its symbol and its title, centred.
class SettingsPlaceholderPage final : public QWidget {
    Q_OBJECT

public:
    explicit SettingsPlaceholderPage(const SettingsPage& page, QWidget* parent = nullptr);

    /// The page's static title, else its id (a payload page has no title of its own).
    static QString title(const SettingsPage& page);

protected:
    void changeEvent(QEvent* event) override;

private:
    void paintSymbol();

    std::string symbolName_;
    QLabel* symbol_;
};

}  // namespace app
