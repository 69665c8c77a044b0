#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Core/System/RawEnum.hpp"
#include "QuorinAction/AI/AIProvider.hpp"
#include "QuorinAction/Runtimes/JavaScript/JavaScriptSyntaxCheck.hpp"

namespace app {

class AIServiceManager;

/// How the text result of an action a model designed is delivered.
enum class AIActionDeliveryMode { replace, copy, preview };

inline constexpr std::array<AIActionDeliveryMode, 3> kAllAIActionDeliveryModes = {
    AIActionDeliveryMode::replace, AIActionDeliveryMode::copy, AIActionDeliveryMode::preview};

std::string_view toRaw(AIActionDeliveryMode mode);
/// "Paste", "Copy", "Show" (localised).
std::string label(AIActionDeliveryMode mode);
std::string_view symbol(AIActionDeliveryMode mode);

/// The action a model designed, as the builder reviews it. The kind is one of "url", "shell",
/// "textsnippet", "javascript".
struct AICustomActionSynthesis {
    std::string title;
    std::string description;
    std::string iconSymbol = "wand.and.stars";
    std::string kind = "javascript";
    std::string scriptCode;
    std::optional<std::string> urlTemplate;
    AIActionDeliveryMode delivery = AIActionDeliveryMode::replace;
    bool isAsync = false;

    bool operator==(const AICustomActionSynthesis&) const = default;
};

/// Has the configured model design one custom action from the user's words: the fixed
/// instructions, the cleaning and strict decoding of the answer, and the mapping of the model's
/// free-form values onto the four kinds and three deliveries. Holds no state. The JavaScript of
/// an answer is checked for its syntax without being run; the issue is told, never acted on.
class AICustomActionService {
public:
    AICustomActionService() = delete;

    /// Parses a script without running it (`JavaScriptSyntaxCheck::check` in the application).
    using SyntaxCheck = std::function<std::optional<JavaScriptSyntaxIssue>(std::string_view script)>;

    /// What one request gives: the synthesis and, for JavaScript that does not parse, why.
    struct Generated {
        AICustomActionSynthesis synthesis;
        std::optional<JavaScriptSyntaxIssue> syntaxIssue;
    };

    /// What is sent, read on the main thread before anything leaves it.
    struct Request {
        std::shared_ptr<const AIProvider> provider;
        std::string prompt;
    };

    static constexpr const char* fallbackIcon = "wand.and.stars";
    static constexpr const char* fallbackTitle = "Custom Action";

    /// The instructions sent ahead of the request; they end with the standalone-prompt marker,
    /// so the provider takes them without any selected text.
    static const std::string& systemPromptText();
    /// The instructions, "\n\nUser Request: " and the request trimmed.
    static std::string prompt(std::string_view userRequest);

    /// The provider and the prompt. Main thread. Throws `AIError::providerUnavailable` while AI
    /// is switched off.
    static Request prepare(const AIServiceManager& manager, std::string_view userRequest);
    /// Sends the request and maps the answer. Blocking (a worker); the provider's errors pass
    /// through unchanged; an answer of the wrong shape is `AIError::invalidResponse`.
    static Generated send(const Request& request, const SyntaxCheck& check);
    /// The model's whole answer as a synthesis; throws `AIError::invalidResponse`.
    static Generated synthesize(std::string_view answer, const SyntaxCheck& check);

    /// The JSON inside the result tags, without a Markdown code fence around it.
    static std::string cleanJSONResponse(std::string_view answer);
    /// The icon trimmed, without a "symbol(...)" wrapper; "wand.and.stars" when nothing is left.
    static std::string sanitizeIcon(std::string_view icon);
    /// The kind a model's "type" names (absent: "javascript").
    static std::string kindFor(const std::optional<std::string>& type);
    /// The delivery a model's "result" names (absent: replace).
    static AIActionDeliveryMode deliveryFor(const std::optional<std::string>& result);
};

}  // namespace app

namespace core {
template <>
std::optional<app::AIActionDeliveryMode> fromRaw<app::AIActionDeliveryMode>(std::string_view raw);
}  // namespace core
