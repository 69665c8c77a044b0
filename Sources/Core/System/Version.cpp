/*
 * Answers the `VELLOQ_VERSION` macro, a string fixed at compile time.
 */
#include "Core/System/Version.hpp"

namespace core {

const char* version() { return VELLOQ_VERSION; }

}  // namespace core
