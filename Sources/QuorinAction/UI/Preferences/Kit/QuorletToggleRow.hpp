#pragma once

#include <memory>

#include "Core/System/UserDefaults.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinRowWithControl.hpp"

namespace app {

/// The kit's mascot switch row: "Show Quorlet" in the kit language, writing the mascot switch
/// at once; it shows the stored value, or `defaultVisible` while none is stored.
class QuorletToggleRow final : public QWidget {
    Q_OBJECT

public:
    QuorletToggleRow(std::shared_ptr<core::UserDefaults> defaults, bool defaultVisible, DesktopAppearance& appearance,
                     QWidget* parent = nullptr);
    QuorinToggleRow& row() const { return *row_; }

private:
    QuorinToggleRow* row_;
};

}  // namespace app
