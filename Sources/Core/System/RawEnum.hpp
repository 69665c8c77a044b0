#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace core {

/// Construction of an enumeration from its raw value: `fromRaw<LogLevel>("debug")`. Each
/// enumeration specialises it beside its `toRaw` overload; the match is exact (case-sensitive).
template <typename E>
std::optional<E> fromRaw(std::string_view raw);

/// The case of `all` whose `toRaw` is exactly `raw`; the body of most `fromRaw` specialisations.
template <typename E, std::size_t N>
std::optional<E> findRaw(const std::array<E, N>& all, std::string_view raw) {
    for (E value : all) {
        if (toRaw(value) == raw) return value;
    }
    return std::nullopt;
}

}  // namespace core
