/*
 * Opens a non-blocking picker and hands the chosen path on for installation. The accept override
 * widens folder mode to single files; either way the choice arrives through fileSelected, whose
 * handler starts the install and then gives an error to the router or posts the change on the hub.
 * The handlers hold services, router and hub by reference, so those three must outlive the dialog
 * and a running install.
 */
#include "QuorinAction/UI/Preferences/Views/Pages/ExtensionPackage/ExtensionInstallPanel.hpp"

#include <QFileDialog>
#include <QFileInfo>

#include "QuorinAction/Notifications/NotificationHub.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PackagesAndRulesPorts.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"

namespace app {

namespace {

/// Qt's own dialog in folder mode, which lists files too: a chosen file is taken as well as a
/// chosen folder.
class FileOrFolderDialog final : public QFileDialog {
  public:
    using QFileDialog::QFileDialog;

  protected:
    void accept() override {
        const auto chosen = selectedFiles();
        // In folder mode the base class closes only on a directory, so for a single file the
        // signal is emitted and the dialog closed here, with QDialog::accept skipping the base
        // check.
        if (chosen.size() == 1 && QFileInfo(chosen.front()).isFile()) {
            emit fileSelected(chosen.front());
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }
};

}  // namespace

QFileDialog* presentInstallExtensionPanel(PackagesAndRulesServices& services, SettingsRouter& router, NotificationHub& hub,
                                          QWidget* parent) {
    auto* dialog = new FileOrFolderDialog(parent, QObject::tr("Select Extension to Install"));
    dialog->setObjectName("ExtensionInstallPanel");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::NonModal);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setLabelText(QFileDialog::LookIn, QObject::tr("Choose a .velloqext folder, .zip archive, or script file"));
    dialog->setLabelText(QFileDialog::Accept, QObject::tr("Install"));
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [&services, &router, &hub](const QString& file) {
        if (file.isEmpty()) return;
        services.installExtension(file.toStdString(), [&router, &hub](std::optional<std::string> error) {
            if (error) {
                router.notifyError(QObject::tr("Extension Install Failed").toStdString(), *error);
                return;
            }
            hub.extensionsDidChange.post();
        });
    });
    dialog->show();
    return dialog;
}

}  // namespace app
