#pragma once

#include "QuorinAction/UI/Preferences/Controllers/PreferencesPorts.hpp"

class QWidget;

namespace app {

/// The pages' dialogs as Qt's modal file dialogs over a parent window.
class QtFileDialogs final : public FileDialogPort {
public:
    explicit QtFileDialogs(QWidget* parent) : parent_(parent) {}
    std::optional<std::filesystem::path> chooseFolder(const FolderRequest& request) override;
    std::optional<std::filesystem::path> chooseSaveFile(const SaveRequest& request) override;

    /// The services' dialogs, else Qt's over `parent` (kept in `fallback`).
    static FileDialogPort& of(PreferencesServices& services, QWidget* parent, std::unique_ptr<QtFileDialogs>& fallback);

private:
    QWidget* parent_;
};

}  // namespace app
