#pragma once

namespace core {

/// The version of the Core library, e.g. "0.1.0".
const char* version();

}  // namespace core
