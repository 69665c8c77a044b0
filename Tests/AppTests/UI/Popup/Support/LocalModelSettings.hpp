#pragma once

// The local-model server the application under test asks, written to its settings before it
// starts, and the server-sent event of one piece of an answer.
#include <memory>
#include <string>
#include <string_view>

#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/System/Json.hpp"
#include "Core/System/UserDefaults.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"

namespace popuptest {

/// Makes the local provider at `url` (a server's "/v1") with a test model the active one.
inline void useLocalModel(const std::string& url) {
    core::DefaultSettingsStore settings(std::make_shared<core::UserDefaults>(core::UserDefaults::standardFile()));
    app::AIServiceManager ai(settings);
    ai.setActiveProviderType(app::AIProviderType::local);
    ai.setLocalURL(url);
    ai.setLocalModel("test-model");
}

/// One streamed piece of a chat completion.
inline std::string sseChunk(std::string_view content) {
    return "data: " + core::json::Json{{"choices", {{{"delta", {{"content", content}}}}}}}.dump() + "\n\n";
}

}  // namespace popuptest
