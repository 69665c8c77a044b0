#pragma once

#include "Core/Rules/SelectionGatePolicy.hpp"

namespace gleaner {

/// The cursor classes and the gate policy are Core's types used as they stand: the same cases,
/// raw values, presets ("defaultPolicy" with its 17 skipped roles, "lenient") and JSON form
/// {"skipRoles": [...], "allowedCursors": [...]}, so nothing is converted at the boundary.
using CursorClass = core::CursorClass;
using SelectionGatePolicy = core::SelectionGatePolicy;
using core::kAllCursorClasses;
using core::selectionGatePolicyFromJson;
using core::toJson;
using core::toRaw;

}  // namespace gleaner
