/*
 * Wraps one titled switch in the padding of a settings row and ties it to a stored preference: the
 * constructor reads the value once, and each later flip is written straight back.
 */
#include "QuorinAction/UI/Preferences/Kit/QuorletToggleRow.hpp"

#include <QVBoxLayout>

#include "QuorinAction/QuorinKit/QuorinFamily.hpp"
#include "QuorinAction/QuorinKit/QuorinKitStrings.hpp"

namespace app {

QuorletToggleRow::QuorletToggleRow(std::shared_ptr<core::UserDefaults> defaults, bool defaultVisible,
                                   DesktopAppearance& appearance, QWidget* parent)
    : QWidget(parent) {
    const auto language = QuorinLanguages::current();
    row_ = new QuorinToggleRow(QuorinKitStrings::text(QuorinKitText::showQuorlet, language),
                               QuorinKitStrings::text(QuorinKitText::showQuorletDetail, language),
                               QuorinQuorletPreference::isVisible(*defaults, defaultVisible), appearance, this);
    auto* layout = new QVBoxLayout(this);
    // The padding of the settings rows it sits among.
    layout->setContentsMargins(14, 8, 14, 8);
    layout->addWidget(row_);
    // The lambda holds its own shared pointer, so the defaults live at least as long as the
    // connection.
    connect(row_, &QuorinToggleRow::toggled, this,
            [defaults](bool on) { QuorinQuorletPreference::setVisible(*defaults, on); });
}

}  // namespace app
