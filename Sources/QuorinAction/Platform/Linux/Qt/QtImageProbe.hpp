#pragma once

#include <string_view>

namespace app {

/// Whether bytes decode as an image, through Qt's image readers (SVG through QtSvg). Qt has no
/// ICNS reader here, so an ICNS file counts when its header and length are those of one.
struct QtImageProbe {
    QtImageProbe() = delete;

    /// `extension` is lower case with its dot (".png").
    static bool decodesAsImage(std::string_view bytes, std::string_view extension);
};

}  // namespace app
