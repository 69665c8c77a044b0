#pragma once

#include <QFont>

#include "QuorinAction/UI/Popup/Model/TextBlockMeasurer.hpp"

namespace app {

/// Measures with Qt's text layout and the application font, as the popup's views draw text.
/// Main thread (fonts are GUI objects).
class QtTextBlockMeasurer final : public TextBlockMeasurer {
public:
    core::Size measure(std::string_view text, const TextFont& font, std::optional<double> width) const override;

    /// The Qt font a `TextFont` names.
    static QFont font(const TextFont& font);
    /// The application's measurer.
    static const QtTextBlockMeasurer& shared();
};

}  // namespace app
