#pragma once

#include <array>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "Core/System/RawEnum.hpp"

namespace core {

/// A toast or status line.
struct StatusFeedback {
    enum class Style { success, error, info };

    std::string message;
    Style style = Style::info;
    std::optional<std::string> symbolName = std::nullopt;  // symbol shown beside the message
    bool isLoading = false;
    bool keepVisible = false;  // a toast result with this flag leaves the popup open

    /// An error toast. The message is the description of a `core::Error` that has one; any
    /// other error gets the generic localised "could not be completed" text.
    static StatusFeedback fromError(const std::exception& error);
    /// The same for a caught exception (`std::current_exception()`).
    static StatusFeedback fromError(const std::exception_ptr& error);

    bool operator==(const StatusFeedback&) const = default;
};

inline constexpr std::array<StatusFeedback::Style, 3> kAllStatusFeedbackStyles = {
    StatusFeedback::Style::success, StatusFeedback::Style::error, StatusFeedback::Style::info};

std::string_view toRaw(StatusFeedback::Style style);
template <>
std::optional<StatusFeedback::Style> fromRaw<StatusFeedback::Style>(std::string_view raw);

}  // namespace core
