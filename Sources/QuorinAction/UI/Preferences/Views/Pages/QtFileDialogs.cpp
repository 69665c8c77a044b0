/*
 * Asks the user for a folder or a save path with a modal dialog and returns the choice, or nothing
 * when the dialog is cancelled. A small selector decides whether a page uses the dialogs its
 * services supply or a Qt one made on demand.
 */
#include "QuorinAction/UI/Preferences/Views/Pages/QtFileDialogs.hpp"

#include <QFileDialog>
#include <QStandardPaths>

namespace app {

std::optional<std::filesystem::path> QtFileDialogs::chooseFolder(const FolderRequest& request) {
    QFileDialog dialog(parent_, QString::fromStdString(request.message));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(request.prompt));
    if (request.start) dialog.setDirectory(QString::fromStdString(request.start->string()));
    // exec() blocks the caller until the dialog closes; a cancel and an accept without a selection
    // both come back as no value.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}

std::optional<std::filesystem::path> QtFileDialogs::chooseSaveFile(const SaveRequest& request) {
    QFileDialog dialog(parent_, QString::fromStdString(request.title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QString extension = QString::fromStdString(request.extension);
    dialog.setNameFilter(QStringLiteral("*.") + extension);
    // Added when the typed name has no suffix: with the extension zip, "Tools" is returned as
    // "Tools.zip".
    dialog.setDefaultSuffix(extension);
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // A full path both opens the dialog in the downloads folder and fills in the name.
    dialog.selectFile(QDir(downloads).filePath(QString::fromStdString(request.proposedName)));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}

FileDialogPort& QtFileDialogs::of(PreferencesServices& services, QWidget* parent, std::unique_ptr<QtFileDialogs>& fallback) {
    if (services.dialogs) return *services.dialogs;
    // Made once and then reused, so the parent of the first call stays in force. The returned
    // reference is valid as long as the caller keeps fallback.
    if (!fallback) fallback = std::make_unique<QtFileDialogs>(parent);
    return *fallback;
}

}  // namespace app
