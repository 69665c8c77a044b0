/*
 * Builds a warning box from the router's texts and hands its outcome to a callback. `make`
 * assembles the box without showing it and can report which button means yes. `ask` shows that box
 * and compares the clicked button with the reported one, so closing it in another way counts as
 * no.
 */
#include "QuorinAction/Platform/Linux/Qt/QtConfirmationAlert.hpp"

#include <QPushButton>
#include <QString>

#include "Core/System/Localization.hpp"

namespace app {

std::unique_ptr<QMessageBox> QtConfirmationAlert::make(const DeepLinkConfirmation& confirmation,
                                                       QAbstractButton** allowButton) {
    const auto text = DeepLinkRouter::alertText(confirmation);
    auto box = std::make_unique<QMessageBox>();
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(QStringLiteral("Quorin Action"));
    box->setText(QString::fromStdString(text.title));
    box->setInformativeText(QString::fromStdString(text.message));
    auto* cancel = box->addButton(QString::fromStdString(core::L("Cancel")), QMessageBox::RejectRole);
    auto* allow = box->addButton(QString::fromStdString(core::L("Allow")), QMessageBox::AcceptRole);
    // A dialog's auto-default button becomes the default one when it gets the focus; with that
    // off, Return stays with Cancel.
    allow->setAutoDefault(false);
    allow->setDefault(false);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (allowButton) *allowButton = allow;
    return box;
}

void QtConfirmationAlert::ask(const DeepLinkConfirmation& confirmation, std::function<void(bool)> answer) {
    QAbstractButton* allow = nullptr;
    // The smart pointer gives up the box because `open` returns at once; from here
    // WA_DeleteOnClose frees it.
    QMessageBox* box = make(confirmation, &allow).release();
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box, [box, allow, answer = std::move(answer)](int) {
        answer(box->clickedButton() == allow);
    });
    box->open();
    box->raise();
    box->activateWindow();
}

}  // namespace app
