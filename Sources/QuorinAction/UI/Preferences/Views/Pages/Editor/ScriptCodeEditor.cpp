/*
 * A plain text editor that paints its own rounded background and can mark one line as wrong. The
 * line and its message are set and cleared together; applyMark() turns them into a tint and
 * event() into a tooltip. An edit by the user clears the mark through `textChanged`, whereas
 * setCode() silences that signal and has to clear it itself.
 */
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/ScriptCodeEditor.hpp"

#include <QFontDatabase>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QToolTip>

#include <algorithm>

#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"

namespace app {

namespace {

constexpr double kRadius = 6;
constexpr int kPadding = 6;

// The colour comes by value, so the caller's stays opaque; the low alpha keeps the text readable.
QColor errorTint(QColor color) {
    color.setAlphaF(0.16f);
    return color;
}

}  // namespace

ScriptCodeEditor::ScriptCodeEditor(const std::string& code, const QString& accessibleName, Look look,
                                   DesktopAppearance& appearance, QWidget* parent)
    : QPlainTextEdit(QString::fromStdString(code), parent), look_(std::move(look)), appearance_(appearance) {
    setObjectName(accessibleName);
    setAccessibleName(accessibleName);
    setFixedHeight(look_.height);
    setTabChangesFocus(true);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    document()->setDocumentMargin(kPadding);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Pixel sizes are whole numbers; adding 0.5 rounds to the nearest, so 12.5 becomes 13, not 12.
    mono.setPixelSize(static_cast<int>(look_.fontSize + 0.5));
    setFont(mono);
    // An automatic fill would paint square corners behind the rounded shape drawn in paintEvent().
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    connect(this, &QPlainTextEdit::textChanged, this, &ScriptCodeEditor::clearError);
    connect(&appearance_, &DesktopAppearance::changed, this, [this] {
        // The mark holds a colour already resolved for the old scheme, so it is rebuilt; the
        // background looks its colours up on each paint.
        applyMark();
        viewport()->update();
    });
}

void ScriptCodeEditor::setCode(const std::string& code) {
    const QSignalBlocker quiet(this);
    setPlainText(QString::fromStdString(code));
    clearError();
}

void ScriptCodeEditor::markError(int line, const QString& message) {
    errorLine_ = std::clamp(line, 1, std::max(1, document()->blockCount()));
    errorMessage_ = message;
    // The message goes in last, so a "%1" inside it is not taken for a placeholder.
    setAccessibleDescription(tr("Line %1: %2").arg(*errorLine_).arg(message));
    applyMark();
}

void ScriptCodeEditor::clearError() {
    // This runs on each edit, so an unmarked text skips rebuilding the selections.
    if (!errorLine_) return;
    errorLine_.reset();
    errorMessage_.clear();
    setAccessibleDescription({});
    applyMark();
}

void ScriptCodeEditor::applyMark() {
    QList<QTextEdit::ExtraSelection> selections;
    if (errorLine_) {
        const QColor red = SettingsDesignTokens(appearance_).color(SettingsDesignRules::Palette::glassButtonRed);
        QTextEdit::ExtraSelection line;
        line.cursor = QTextCursor(document()->findBlockByNumber(*errorLine_ - 1));
        line.format.setBackground(errorTint(red));
        // The cursor selects no text; this property stretches the background over the whole line,
        // even an empty one.
        line.format.setProperty(QTextFormat::FullWidthSelection, true);
        selections.append(line);
    }
    // The new list replaces the old one, so an empty list removes the tint.
    setExtraSelections(selections);
}

void ScriptCodeEditor::paintEvent(QPaintEvent* event) {
    {
        // The inner scope ends this painter before the base class opens its own on the same
        // viewport; the text then lands on top of the background.
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        const SettingsDesignTokens tokens(appearance_);
        const QRectF shape = QRectF(viewport()->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(look_.border ? QPen(tokens.color(*look_.border), 1) : QPen(Qt::NoPen));
        painter.setBrush(tokens.color(look_.fill));
        painter.drawRoundedRect(shape, kRadius, kRadius);
        if (hasFocus()) {
            QPainterPath ring;
            ring.addRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
            tokens.paintFocusRing(painter, ring);
        }
    }
    QPlainTextEdit::paintEvent(event);
}

void ScriptCodeEditor::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    // The focus ring follows the whole edge, so the whole viewport is repainted.
    viewport()->update();
}

void ScriptCodeEditor::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    viewport()->update();
}

bool ScriptCodeEditor::event(QEvent* event) {
    // The mark's message shows over the marked line only.
    if (event->type() == QEvent::ToolTip && errorLine_) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The event's position is in the editor's coordinates, but cursorForPosition() expects
        // those of the viewport.
        const QTextBlock block = cursorForPosition(viewport()->mapFrom(this, help->pos())).block();
        if (block.blockNumber() == *errorLine_ - 1) {
            QToolTip::showText(help->globalPos(), errorMessage_, this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QPlainTextEdit::event(event);
}

}  // namespace app
