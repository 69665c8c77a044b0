#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/System/RawEnum.hpp"

namespace app {

/// The kinds of local language-model server, with their default addresses and models.
enum class LocalLLMPreset { lmstudio, ollama, jan, llamacpp, custom };

inline constexpr std::array<LocalLLMPreset, 5> kAllLocalLLMPresets = {
    LocalLLMPreset::lmstudio, LocalLLMPreset::ollama, LocalLLMPreset::jan, LocalLLMPreset::llamacpp,
    LocalLLMPreset::custom};

/// The loopback host of every default base URL: the address itself, so that a resolver that
/// prefers IPv6 for "localhost" cannot miss a server listening on IPv4 only.
inline constexpr std::string_view kLocalLLMHost = "127.0.0.1";

std::string_view toRaw(LocalLLMPreset preset);
std::string displayName(LocalLLMPreset preset);
/// "http://127.0.0.1:<port>/v1", without a trailing slash.
std::string defaultBaseURL(LocalLLMPreset preset);
std::string primaryModel(LocalLLMPreset preset);
std::vector<std::string> defaultModels(LocalLLMPreset preset);
/// Whether requests ask the server to skip its reasoning phase.
bool disablesThinking(LocalLLMPreset preset);

}  // namespace app

namespace core {
template <>
std::optional<app::LocalLLMPreset> fromRaw<app::LocalLLMPreset>(std::string_view raw);
}  // namespace core
