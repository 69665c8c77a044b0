/*
 * Places a label and a control side by side, and builds the switch row on top of that. The base
 * constructor runs first and takes the new switch into its layout, so the derived row can then
 * fetch it back through control().
 */
#include "QuorinAction/UI/Preferences/Kit/QuorinRowWithControl.hpp"

#include <QHBoxLayout>

#include "QuorinAction/UI/Preferences/Kit/QuorinRowLabel.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinToggle.hpp"

namespace app {

QuorinRowWithControl::QuorinRowWithControl(const std::string& title,
                                           const std::optional<std::string>& subtitle, QWidget* control,
                                           DesktopAppearance& appearance, QWidget* parent)
    : QWidget(parent), control_(control) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    label_ = new QuorinRowLabel(title, subtitle, appearance, this);
    // The label takes all spare width, which pushes the control to the far edge.
    row->addWidget(label_, 1, Qt::AlignVCenter);
    // A null control leaves a row with the label alone.
    if (control_) row->addWidget(control_, 0, Qt::AlignVCenter);
}

QuorinToggleRow::QuorinToggleRow(const std::string& title, const std::optional<std::string>& subtitle,
                                 bool isOn, DesktopAppearance& appearance, QWidget* parent)
    : QuorinRowWithControl(title, subtitle, new QuorinToggle(appearance), appearance, parent),
      toggle_(static_cast<QuorinToggle*>(control())) {
    // Set before the signal is connected, so the starting value is not reported as a flip.
    toggle_->setChecked(isOn);
    toggle_->nameAfterRow(label().title(), label().subtitle());
    connect(toggle_, &QCheckBox::toggled, this, &QuorinToggleRow::toggled);
}

bool QuorinToggleRow::isOn() const { return toggle_->isChecked(); }

void QuorinToggleRow::setOn(bool on) { toggle_->showValue(on); }

}  // namespace app
