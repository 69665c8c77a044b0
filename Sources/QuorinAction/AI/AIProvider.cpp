/*
 * Maps provider kinds to their stored strings and localised titles, builds the errors an AI
 * request can end with, and joins a streamed answer into one cleaned string. The error factories
 * go through one private constructor, so kind, user text, payload and status are set together. A
 * backend supplies `processStream`; `process` gathers its pieces and hands the whole to
 * `AIRequestSupport`.
 */
#include "QuorinAction/AI/AIProvider.hpp"

#include "Core/System/Localization.hpp"
#include "QuorinAction/AI/AIRequestSupport.hpp"
#include "QuorinAction/AI/AppleIntelligenceAvailability.hpp"

namespace app {

std::string_view toRaw(AIProviderType type) {
    switch (type) {
    case AIProviderType::apple: return "apple";
    case AIProviderType::local: return "local";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "local";
}

std::string title(AIProviderType type) {
    switch (type) {
    case AIProviderType::apple: return core::L("Apple Intelligence");
    case AIProviderType::local: return core::L("Local (LM Studio/Ollama)");
    }
    return {};
}

std::vector<AIProviderType> supportedAIProviderTypes() {
    if (AppleIntelligenceAvailability::isSupported()) return {AIProviderType::apple, AIProviderType::local};
    return {AIProviderType::local};
}

// The enumerator's position becomes the numeric error code (`invalidURL` is 0, `cancelled` is 8),
// so reordering `Kind` changes the codes.
AIError::AIError(Kind kind, std::string description, std::optional<std::string> payload, int status)
    : core::Error(domain, static_cast<std::int64_t>(kind), std::move(description)),
      kind_(kind),
      payload_(std::move(payload)),
      statusCode_(status) {}

AIError AIError::invalidURL(std::string url) {
    return AIError(Kind::invalidURL, core::L("Invalid URL: ") + url, url);
}

// Status 404 with "not found" reads "AI request failed (HTTP 404): not found"; with a missing or
// empty message it reads "AI request failed (HTTP 404)."
AIError AIError::httpStatus(int statusCode, std::optional<std::string> message) {
    auto text = core::L("AI request failed (HTTP ") + std::to_string(statusCode);
    if (message && !message->empty()) {
        text += "): " + *message;
    } else {
        text += ").";
    }
    return AIError(Kind::httpStatus, std::move(text), std::move(message), statusCode);
}

AIError AIError::unsupportedModel(std::string model) {
    return AIError(Kind::unsupportedModel,
                   core::L("Model “") + model + core::L("” is not supported by the configured cloud endpoint."), model);
}

AIError AIError::providerUnavailable(std::string message) {
    return AIError(Kind::providerUnavailable, message, message);
}

AIError AIError::emptyInput() { return AIError(Kind::emptyInput, core::L("No text selected to process.")); }

AIError AIError::missingAPIKey() {
    return AIError(Kind::missingAPIKey, core::L("API key required. Configure it in Preferences → AI."));
}

AIError AIError::invalidResponse() {
    return AIError(Kind::invalidResponse, core::L("The AI provider returned an empty or unreadable response."));
}

AIError AIError::requestTooLarge() {
    return AIError(Kind::requestTooLarge, core::L("Selected text is too long for this provider."));
}

AIError AIError::cancelled() { return AIError(Kind::cancelled, core::L("AI request was cancelled.")); }

std::string AIProvider::process(const std::string& prompt, const std::string& text) const {
    std::string answer;
    // Capturing the local by reference works because `processStream` blocks until the answer is
    // complete.
    processStream(prompt, text, [&answer](std::string_view piece) { answer += piece; });
    auto result = AIRequestSupport::extractResultText(answer);
    // An answer made up of reasoning alone also ends here, since cleaning leaves nothing of it.
    if (result.empty()) throw AIError::invalidResponse();
    return result;
}

}  // namespace app

namespace core {
template <>
std::optional<app::AIProviderType> fromRaw<app::AIProviderType>(std::string_view raw) {
    return findRaw(app::kAllAIProviderTypes, raw);
}
}  // namespace core
