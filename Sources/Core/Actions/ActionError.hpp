#pragma once

#include <cstdint>
#include <string_view>

namespace core {

/// The domain of errors of running an action or a script. Codes: 1 the action could not run (a
/// script that is not executable) or reported its own failure, 2 time-out, 4 output too large;
/// a script's non-zero exit status is used as the code itself.
inline constexpr std::string_view actionErrorDomain = "Velloq.ActionError";
/// The code of an action that could not run or reported its own failure.
inline constexpr std::int64_t actionErrorCode = 1;

}  // namespace core
