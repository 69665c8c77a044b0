#pragma once

#include <optional>
#include <string>

#include "Core/Actions/ActionIcon.hpp"
#include "Core/Actions/FileOutputPayload.hpp"

namespace app {

/// One state of the result card; replaced whole when anything in it changes.
struct ResultCardPayload {
    std::string text;  // the result, or the error message
    bool isError = false;
    std::string title;
    std::optional<core::ActionIcon> icon = std::nullopt;
    bool isStreaming = false;
    std::optional<std::string> original = std::nullopt;  // what the result was made from
    bool isRefining = false;
    bool canFollowUp = false;
    std::optional<core::FileOutputPayload> file = std::nullopt;

    bool operator==(const ResultCardPayload&) const = default;
};

}  // namespace app
