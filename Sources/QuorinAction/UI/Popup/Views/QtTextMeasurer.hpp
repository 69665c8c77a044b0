#pragma once

#include <QFont>

#include "QuorinAction/UI/Popup/Model/TextMeasurer.hpp"

namespace app {

/// Measures with Qt's text layout and the application font, as the popup's views draw text.
/// Main thread (fonts are GUI objects).
class QtTextMeasurer final : public TextMeasurer {
public:
    core::Size measure(std::string_view text, const TextFont& font, std::optional<double> width) const override;

    /// The Qt font a `TextFont` names.
    static QFont font(const TextFont& font);
    /// The application's measurer.
    static const QtTextMeasurer& shared();
};

}  // namespace app
