#pragma once

#include <QAbstractButton>
// Whole, not declared: menu() turns the QPointer into a QMenu*, which needs the class.
#include <QMenu>
#include <QPointer>
#include <string>
#include <vector>

#include "QuorinAction/QuorinKit/QuorinPickerOption.hpp"

namespace app {

class DesktopAppearance;

/// The kit's compact pop-up picker: a capsule with the current option's title (cut in the middle
/// when too long) and up-down chevrons; clicking it, Space, Return or Down opens a menu of the
/// options in order, the current one checked. Choosing an item sets the selection and reports
/// it; a selection outside the options shows an empty title and checks nothing.
class QuorinPicker final : public QAbstractButton {
    Q_OBJECT

  public:
    QuorinPicker(std::vector<QuorinPickerOption> options, std::string selection,
                 DesktopAppearance& appearance, QWidget* parent = nullptr);

    const std::string& selection() const { return selection_; }
    /// Shows another selection (the page's value); reports nothing.
    void setSelection(std::string value);
    const std::vector<QuorinPickerOption>& options() const { return options_; }
    /// Replaces the options (a list that arrives later); an open menu shows them at once.
    void setOptions(std::vector<QuorinPickerOption> options);
    /// The face's title now.
    QString currentTitle() const;
    /// Opens the menu below the face (not waiting for it); the open menu, for tests.
    void openMenu();
    QMenu* menu() const { return menu_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  signals:
    void selectionChanged(const std::string& value);
    /// The user is opening the menu; the owner may still change the options.
    void menuAboutToOpen();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void fillMenu();

    std::vector<QuorinPickerOption> options_;
    std::string selection_;
    DesktopAppearance& appearance_;
    QPointer<QMenu> menu_;
};

}  // namespace app
