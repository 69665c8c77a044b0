#pragma once

#include <QPlainTextEdit>
#include <QString>

#include <optional>
#include <string>

#include "QuorinAction/UI/Preferences/Model/SettingsColor.hpp"

namespace app {

class DesktopAppearance;

/// The monospaced editor of a script or template: plain text in the fixed font on a rounded
/// inset, its height fixed by the host. It stores nothing; the host reads `code()` on
/// `textChanged`. Tab moves the focus on, as everywhere in the window; the host marks a line the
/// script's checker refused, and the mark goes as soon as the text changes.
class ScriptCodeEditor final : public QPlainTextEdit {
    Q_OBJECT

public:
    struct Look {
        int height = 110;
        double fontSize = 12;
        SettingsColor fill = AdaptiveColor{{1, 1, 1, 0.08}, {0, 0, 0, 0.04}};
        /// A hairline inside the edge; none draws no outline.
        std::optional<SettingsColor> border = std::nullopt;
    };

    ScriptCodeEditor(const std::string& code, const QString& accessibleName, Look look, DesktopAppearance& appearance,
                     QWidget* parent = nullptr);

    std::string code() const { return toPlainText().toStdString(); }
    /// The 1-based line marked as an error, none while unmarked.
    std::optional<int> errorLine() const { return errorLine_; }
    QString errorMessage() const { return errorMessage_; }

    /// Replaces the text without reporting it as an edit: `textChanged` stays silent.
    void setCode(const std::string& code);
    /// Tints `line` (1-based, clamped to the text) and says `message` to the reader and in
    /// its tooltip; the mark goes with the next edit.
    void markError(int line, const QString& message);
    void clearError();

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyMark();

    Look look_;
    DesktopAppearance& appearance_;
    std::optional<int> errorLine_;
    QString errorMessage_;
};

}  // namespace app
