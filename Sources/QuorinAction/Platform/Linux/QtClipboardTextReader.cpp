#include "QuorinAction/Platform/Linux/QtClipboardTextReader.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace app {

std::optional<ClipboardText> QtClipboardTextReader::plainText() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasText()) return std::nullopt;
    // Only the password managers' own hint: the concealed marker type also rides on every
    // clipboard this application puts back after a copy, which is no secret.
    const bool concealed = data->data("x-kde-passwordManagerHint") == "secret";
    return ClipboardText{data->text().toStdString(), concealed};
}

}  // namespace app
