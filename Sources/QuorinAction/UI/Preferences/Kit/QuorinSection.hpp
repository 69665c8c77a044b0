#pragma once

#include <QWidget>
#include <optional>
#include <string>

class QVBoxLayout;

namespace app {

class DesktopAppearance;

/// A titled group of a kit settings page: the header (13 medium, tertiary colour, 8 below the
/// top), the rows on a rounded card with 1-pixel dividers between them, then the footer (12,
/// secondary colour, wrapping). Each row is padded 14 across and 8 down and at least 44 high.
/// Without rows there is no card at all; header and footer still show. Texts are shown as given.
class QuorinSection final : public QWidget {
    Q_OBJECT

  public:
    QuorinSection(const std::optional<std::string>& header, const std::optional<std::string>& footer,
                  DesktopAppearance& appearance, QWidget* parent = nullptr);
    /// A section with a header or footer of the caller's making (owned by the section; either may
    /// be null).
    QuorinSection(QWidget* header, QWidget* footer, DesktopAppearance& appearance, QWidget* parent = nullptr);

    /// Adds a row (owned by the section) below the others.
    void addRow(QWidget* row);
    int rowCount() const { return rowCount_; }
    int dividerCount() const;
    /// The rows card; hidden while the section has no rows.
    QWidget& card() const { return *card_; }
    QWidget* header() const { return header_; }
    QWidget* footer() const { return footer_; }

  private:
    void build(QWidget* header, QWidget* footer);

    DesktopAppearance& appearance_;
    QWidget* header_ = nullptr;
    QWidget* footer_ = nullptr;
    QWidget* card_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    int rowCount_ = 0;
};

}  // namespace app
