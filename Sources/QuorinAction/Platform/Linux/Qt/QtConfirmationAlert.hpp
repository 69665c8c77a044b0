#pragma once

#include <functional>
#include <memory>

#include <QMessageBox>

#include "QuorinAction/Links/DeepLinkRouter.hpp"

namespace app {

/// The confirmation alert of deep links as a Qt message box: a warning with the texts of
/// `DeepLinkRouter::alertText`, shown as plain text (a link's values never render as rich
/// text), with "Cancel" first and default, so Return and Escape both decline.
struct QtConfirmationAlert {
    QtConfirmationAlert() = delete;

    /// The box, not yet shown; `allowButton` receives the "Allow" button.
    static std::unique_ptr<QMessageBox> make(const DeepLinkConfirmation& confirmation,
                                             QAbstractButton** allowButton = nullptr);
    /// Shows the box without blocking, raised above other windows, and answers once when it
    /// closes: yes exactly when Allow was clicked. Main (GUI) thread.
    static void ask(const DeepLinkConfirmation& confirmation, std::function<void(bool)> answer);
};

}  // namespace app
