#pragma once

#include <QPlainTextEdit>

#include <functional>

#include "Core/Selection/SelectionContext.hpp"

namespace app {

class NotificationHub;

/// The onboarding's sample text: read-only and selectable. The selection monitor ignores this
/// application's own windows, so each finished non-empty selection is handed over here: first
/// `onSelection`, then `showSandboxPopup` with a selection context from Velloq itself, which
/// the shell shows the real bar for. A selection made with the mouse counts once the button is
/// released. Main thread.
class SandboxTextView final : public QPlainTextEdit {
    Q_OBJECT

public:
    /// The application id the sample's selections come from.
    static constexpr const char* sourceName = "Quorin Action";

    SandboxTextView(const QString& text, const QColor& textColor, NotificationHub& hub, std::string bundleIdentifier,
                    QWidget* parent = nullptr);

    void setOnSelection(std::function<void()> onSelection) { onSelection_ = std::move(onSelection); }

    /// The selection context for the selection now (none when it is empty).
    std::optional<core::SelectionContext> selectionContext() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void selectionChanged();
    void deliver();

    NotificationHub& hub_;
    std::string bundleIdentifier_;
    std::function<void()> onSelection_;
    bool isPressed_ = false;
    bool changedWhilePressed_ = false;
};

}  // namespace app
