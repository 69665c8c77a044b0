#pragma once

#include <QScrollArea>

class QVBoxLayout;

namespace app {

class DesktopAppearance;
class SettingsControlButton;

/// The frame of the General, About and Appearance pages: a column of cards 20 apart, padded 24
/// across and 16 down, starting at the top, that scrolls vertically without a visible scroll
/// bar (the wheel and the keyboard still scroll it).
class SystemPageFrame : public QScrollArea {
    Q_OBJECT

public:
    explicit SystemPageFrame(QWidget* parent = nullptr);
    /// Adds a part (owned by the page) below the others.
    void addPart(QWidget* part);
    QWidget& column() const { return *column_; }

private:
    QWidget* column_;
    QVBoxLayout* parts_;
};

/// The pages' small capsule text button ("Choose…", "Open Settings"): 11.5 medium on the kit's
/// neutral capsule, 24 high.
SettingsControlButton* makeCapsuleButton(const QString& text, DesktopAppearance& appearance, QWidget* parent = nullptr);

}  // namespace app
