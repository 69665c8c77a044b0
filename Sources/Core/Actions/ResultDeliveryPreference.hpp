#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "Core/System/RawEnum.hpp"

namespace core {

/// The user's per-action choice for a text or file result. For a file, `copy` copies the file
/// and `paste` keeps the preview.
enum class ResultDeliveryPreference { preview, paste, copy };

inline constexpr std::array<ResultDeliveryPreference, 3> kAllResultDeliveryPreferences = {
    ResultDeliveryPreference::preview, ResultDeliveryPreference::paste, ResultDeliveryPreference::copy};

std::string_view toRaw(ResultDeliveryPreference preference);
template <>
std::optional<ResultDeliveryPreference> fromRaw<ResultDeliveryPreference>(std::string_view raw);

}  // namespace core
