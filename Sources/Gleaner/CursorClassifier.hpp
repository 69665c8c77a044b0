#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "Gleaner/SelectionGatePolicy.hpp"

namespace gleaner {

/// What kind of mouse cursor is on screen: known cursors by name, any other by the shape of its
/// image. Stateless; the measurement touches only the image it is given.
namespace CursorClassifier {

/// A cursor image as X11 hands it out: one pixel per element, alpha in bits 24-31, rows top first.
struct CursorImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

/// The kind of a named cursor (xterm/text, left_ptr/default, hand1/hand2/pointer,
/// not-allowed/crossed_circle, ...); `unknown` for names it does not know.
CursorClass classifyName(std::string_view name);

/// The kind measured from the image's opaque pixels; never `other`.
CursorClass classify(const CursorImage& image);

/// The name first, then the image.
CursorClass classify(std::string_view name, const CursorImage& image);

}  // namespace CursorClassifier
}  // namespace gleaner
