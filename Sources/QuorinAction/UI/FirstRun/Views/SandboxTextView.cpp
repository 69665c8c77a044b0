/*
 * Turns selections in a read-only text into selection contexts and posts them to the hub.
 * Selection changes arrive through Qt's signal: during a mouse press they are only noted, and the
 * release delivers the final one; otherwise they are delivered at once. Delivery builds the
 * context from the text cursor, with bounds converted to native pixels, and stops if nothing is
 * selected.
 */
#include "QuorinAction/UI/FirstRun/Views/SandboxTextView.hpp"

#include <QCursor>
#include <QMouseEvent>
#include <QScreen>
#include <QTextBlock>

#include "QuorinAction/Notifications/NotificationHub.hpp"

namespace app {

SandboxTextView::SandboxTextView(const QString& text, const QColor& textColor, NotificationHub& hub,
                                 std::string bundleIdentifier, QWidget* parent)
    : QPlainTextEdit(text, parent), hub_(hub), bundleIdentifier_(std::move(bundleIdentifier)) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont font = this->font();
    font.setPixelSize(13);
    font.setWeight(QFont::Normal);
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, textColor);
    // A transparent base, together with the viewport's auto-fill turned off below, lets whatever
    // is behind the text show through.
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    document()->setDocumentMargin(8);
    viewport()->setAutoFillBackground(false);
    setAccessibleName(QStringLiteral("Sample text"));
    connect(this, &QPlainTextEdit::selectionChanged, this, &SandboxTextView::selectionChanged);
}

void SandboxTextView::mousePressEvent(QMouseEvent* event) {
    // Both flags are set before the base class handles the press, since that can already change
    // the selection, for example by clearing the old one.
    isPressed_ = true;
    changedWhilePressed_ = false;
    QPlainTextEdit::mousePressEvent(event);
}

void SandboxTextView::mouseReleaseEvent(QMouseEvent* event) {
    // The base class finishes the selection while `isPressed_` is still true, so a change made by
    // the release itself joins the single delivery below.
    QPlainTextEdit::mouseReleaseEvent(event);
    isPressed_ = false;
    if (changedWhilePressed_) deliver();
    changedWhilePressed_ = false;
}

void SandboxTextView::selectionChanged() {
    // A drag changes the selection at every step: the one the user ends with counts.
    if (isPressed_) {
        changedWhilePressed_ = true;
        return;
    }
    deliver();
}

std::optional<core::SelectionContext> SandboxTextView::selectionContext() const {
    const auto cursor = textCursor();
    if (!cursor.hasSelection()) return std::nullopt;
    core::SelectionContext context;
    // Paragraph separators as the text has them.
    context.text = cursor.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')).toStdString();
    // An empty id is passed on as no id, not as an empty string.
    context.sourceApp = {bundleIdentifier_.empty() ? std::nullopt : std::optional(bundleIdentifier_), sourceName};
    if (window() && isVisible()) {
        // Copies of the cursor are collapsed to each end to measure them, so the visible selection
        // stays as it is. `selectionStart` is the lower position even when the user dragged
        // backwards.
        auto start = cursor;
        start.setPosition(cursor.selectionStart());
        auto end = cursor;
        end.setPosition(cursor.selectionEnd());
        const QRect first = cursorRect(start), last = cursorRect(end);
        QRect bounds = first.united(last);
        // Over several lines the two carets do not span the text between them, so the box takes
        // the viewport's width. Carets at x 200 and x 40 would otherwise give a box from 40 to
        // 200.
        if (first.top() != last.top()) bounds.setLeft(0), bounds.setRight(viewport()->width());
        // Captured selections are in the server's pixels; Qt places windows in logical ones.
        const QPointF topLeft = viewport()->mapToGlobal(QPointF(bounds.topLeft()));
        const auto* screen = window()->screen();
        const double ratio = screen ? screen->devicePixelRatio() : 1.0;
        const QPointF origin = screen ? QPointF(screen->geometry().topLeft()) : QPointF();
        // Scales the offset within the screen, not the screen's origin. With the origin at (1920,
        // 0), ratio 2 and a corner at (2020, 100), the result is (2120, 200).
        const QPointF nativeTopLeft = origin + (topLeft - origin) * ratio;
        const core::Rect native{{nativeTopLeft.x(), nativeTopLeft.y()},
                                {bounds.width() * ratio, bounds.height() * ratio}};
        // The middle of the top edge stands in for the pointer, so a keyboard selection gets a
        // sensible position too.
        context.cursorPosition = {native.origin.x + native.size.width / 2, native.origin.y};
        context.selectionBounds = native;
    } else {
        const auto pointer = QCursor::pos();
        context.cursorPosition = {double(pointer.x()), double(pointer.y())};
    }
    context.timestamp = std::chrono::system_clock::now();
    context.appPolicy = core::AppPolicyContext::defaultPolicy();
    return context;
}

void SandboxTextView::deliver() {
    auto context = selectionContext();
    // Clearing the selection also counts as a change and ends here, with neither the callback nor
    // the post.
    if (!context) return;
    if (onSelection_) onSelection_();
    hub_.showSandboxPopup.post(*context);
}

}  // namespace app
