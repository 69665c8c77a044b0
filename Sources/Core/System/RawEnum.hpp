#pragma once

#include <optional>
#include <string_view>

namespace core {

/// Construction of an enumeration from its raw value: `fromRaw<LogLevel>("debug")`. Each
/// enumeration specialises it beside its `toRaw` overload; the match is exact (case-sensitive).
template <typename E>
std::optional<E> fromRaw(std::string_view raw);

}  // namespace core
