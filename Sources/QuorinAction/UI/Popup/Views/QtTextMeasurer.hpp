#pragma once

#include <QFont>

#include "QuorinAction/UI/Popup/Views/TextMeasurer.hpp"

namespace app {

/// `TextMeasurer` over QFontMetricsF of the application font.
class QtTextMeasurer final : public TextMeasurer {
public:
    double width(std::string_view text, double pixelSize, int weight) const override;
    double lineHeight(double pixelSize, int weight) const override;

    /// The application font at a pixel size (logical pixels) and weight: spec font sizes are
    /// pixels times the popup's scale.
    static QFont font(double pixelSize, int weight);
};

}  // namespace app
