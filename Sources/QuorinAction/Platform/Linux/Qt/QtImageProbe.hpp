#pragma once

#include <string_view>

#include "QuorinAction/Icons/CustomIconManager.hpp"

namespace app {

/// Whether bytes decode as an image, through Qt's image readers (SVG through QtSvg, which runs
/// no scripts), and whether it is small enough: the size is read from the header before any
/// pixel is decoded. Qt has no ICNS reader here, so an ICNS file counts when its header and
/// length are those of one.
struct QtImageProbe {
    QtImageProbe() = delete;

    /// `extension` is lower case with its dot (".png").
    static ImageVerdict decodesAsImage(std::string_view bytes, std::string_view extension);
};

}  // namespace app
