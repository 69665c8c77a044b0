#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "Core/System/Json.hpp"
#include "Core/System/RawEnum.hpp"

namespace core {

/// Which releases the updater offers.
enum class UpdateChannel { stable, beta };
inline constexpr std::array<UpdateChannel, 2> kAllUpdateChannels = {UpdateChannel::stable,
                                                                    UpdateChannel::beta};
std::string_view toRaw(UpdateChannel value);
template <>
std::optional<UpdateChannel> fromRaw<UpdateChannel>(std::string_view raw);

/// Encoded as its raw value.
json::Json toJson(UpdateChannel value);
/// Throws core::Error for anything but one of the raw values.
UpdateChannel updateChannelFromJson(const json::Json& value);

}  // namespace core
