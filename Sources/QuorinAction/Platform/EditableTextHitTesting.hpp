#pragma once

#include "Core/Selection/Geometry.hpp"

namespace app {

/// What lies under a screen point, as the hold gesture's clipboard fallback asks it.
enum class PressTarget { editableText, passwordText, other };

/// Finds the accessible element at a point and looks up its ancestors for an editable text
/// role. Blocks (bounded by per-call time-outs); any thread.
class EditableTextHitTesting {
public:
    virtual ~EditableTextHitTesting() = default;
    virtual PressTarget target(core::Point point) = 0;
};

}  // namespace app
