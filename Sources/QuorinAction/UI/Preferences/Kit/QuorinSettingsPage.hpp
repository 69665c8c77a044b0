#pragma once

#include <QScrollArea>

class QVBoxLayout;

namespace app {

/// The scrolling column of a kit settings page: its parts one below the other, 12 apart, in a
/// column at most 640 wide, centred, 16 from every edge. The scroll area paints no background
/// of its own, so the window's shows through.
class QuorinSettingsPage final : public QScrollArea {
    Q_OBJECT

  public:
    explicit QuorinSettingsPage(QWidget* parent = nullptr);

    /// Adds a part (owned by the page) below the others.
    void addPart(QWidget* part);
    QWidget& column() const { return *column_; }

  private:
    QWidget* column_;
    QVBoxLayout* parts_;
};

}  // namespace app
