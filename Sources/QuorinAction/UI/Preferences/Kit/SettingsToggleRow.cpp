/*
 * Puts a switch at the end of a settings row and passes its state both ways. The switch is the
 * only holder of the on/off state: isOn() reads it and setOn() shows a value in it. bind() links
 * the row's signal and a stored setting to each other.
 */
#include "QuorinAction/UI/Preferences/Kit/SettingsToggleRow.hpp"

#include "QuorinAction/UI/Preferences/Kit/QuorinToggle.hpp"

namespace app {

namespace {

// Made before the row so the row can own it as its trailing control.
QuorinToggle* makeRowToggle(bool isOn, DesktopAppearance& appearance) {
    auto* toggle = new QuorinToggle(appearance);
    // Set before the row connects to the switch, so the starting state is not reported as a flip.
    toggle->setChecked(isOn);
    return toggle;
}

}  // namespace

SettingsToggleRow::SettingsToggleRow(const SettingsRowContent& content, bool isOn,
                                     DesktopAppearance& appearance, QWidget* parent)
    : SettingsRow({content.title, content.subtitle, std::nullopt, content.systemImage, content.iconTileTint,
                   content.plainIcon},
                  makeRowToggle(isOn, appearance), false, appearance, parent),
      toggle_(static_cast<QuorinToggle*>(trailing())) {
    toggle_->nameAfterRow(label().title(), label().subtitle());
    connect(toggle_, &QCheckBox::toggled, this, &SettingsToggleRow::toggled);
}

bool SettingsToggleRow::isOn() const { return toggle_->isChecked(); }

void SettingsToggleRow::setOn(bool on) { toggle_->showValue(on); }

void SettingsToggleRow::bind(SettingBinding<bool>& binding) {
    // The stored value is shown before the connections are made. Call bind() once per row, since a
    // second call adds connections beside the first ones instead of replacing them.
    setOn(binding.value());
    connect(this, &SettingsToggleRow::toggled, &binding, [&binding](bool on) { binding.setValue(on); });
    connect(&binding, &SettingBindingBase::changed, this, [this, &binding] { setOn(binding.value()); });
}

}  // namespace app
