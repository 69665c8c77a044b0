#pragma once

#include <string>

namespace core {

/// A version 4 UUID from the OS random source, upper-case, e.g. "1B4E28BA-2FA1-4D2B-8F3C-...".
std::string makeUUID();

}  // namespace core
