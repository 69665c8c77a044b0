#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "Core/System/RawEnum.hpp"

namespace core {

/// A command other programs may run through a deep link.
enum class IntegrationCommand { openSettings, pause, resume, resetAppearance };

inline constexpr std::array<IntegrationCommand, 4> kAllIntegrationCommands = {
    IntegrationCommand::openSettings, IntegrationCommand::pause, IntegrationCommand::resume,
    IntegrationCommand::resetAppearance};

std::string_view toRaw(IntegrationCommand command);
template <>
std::optional<IntegrationCommand> fromRaw<IntegrationCommand>(std::string_view raw);

}  // namespace core
