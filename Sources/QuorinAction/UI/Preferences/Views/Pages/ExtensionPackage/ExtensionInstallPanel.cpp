#include "QuorinAction/UI/Preferences/Views/Pages/ExtensionPackage/ExtensionInstallPanel.hpp"

#include <QFileDialog>
#include <QPointer>

#include "QuorinAction/Notifications/NotificationHub.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PackagesAndRulesPorts.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"

namespace app {

QFileDialog* presentInstallExtensionPanel(ExtensionInstallPick pick, PackagesAndRulesServices& services,
                                          SettingsRouter& router, NotificationHub& hub, QWidget* parent) {
    auto* dialog = new QFileDialog(parent, QObject::tr("Select Extension to Install"));
    dialog->setObjectName("ExtensionInstallPanel");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::NonModal);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setLabelText(QFileDialog::LookIn, QObject::tr("Choose a .velloqext folder, .zip archive, or script file"));
    if (pick == ExtensionInstallPick::folder) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog->setFileMode(QFileDialog::ExistingFile);
    }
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
