#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/System/Error.hpp"
#include "Core/System/RawEnum.hpp"

namespace app {

/// The kinds of language-model backend the user can choose.
enum class AIProviderType { apple, local };

inline constexpr std::array<AIProviderType, 2> kAllAIProviderTypes = {AIProviderType::apple, AIProviderType::local};

std::string_view toRaw(AIProviderType type);
/// The localised name shown in the AI settings.
std::string title(AIProviderType type);

/// The kinds the settings offer: the on-device model only where it is supported.
std::vector<AIProviderType> supportedAIProviderTypes();
/// The older name of the local kind.
inline constexpr AIProviderType kOllamaProviderType = AIProviderType::local;

/// A failure of an AI request, with the text shown to the user as its description.
class AIError : public core::Error {
public:
    enum class Kind {
        invalidURL,
        httpStatus,
        unsupportedModel,
        providerUnavailable,
        emptyInput,
        missingAPIKey,
        invalidResponse,
        requestTooLarge,
        cancelled,
    };

    static constexpr const char* domain = "Velloq.AIError";

    static AIError invalidURL(std::string url);
    static AIError httpStatus(int statusCode, std::optional<std::string> message);
    static AIError unsupportedModel(std::string model);
    static AIError providerUnavailable(std::string message);
    static AIError emptyInput();
    static AIError missingAPIKey();
    static AIError invalidResponse();
    static AIError requestTooLarge();
    static AIError cancelled();

    Kind kind() const { return kind_; }
    /// The URL, model name or message the case carries; nothing for the others.
    const std::optional<std::string>& payload() const { return payload_; }
    /// The HTTP status of `httpStatus`; 0 otherwise.
    int statusCode() const { return statusCode_; }

    /// The same error told in other words (kind, payload and status kept).
    AIError reworded(std::string description) const {
        return AIError(kind_, std::move(description), payload_, statusCode_);
    }

    bool operator==(const AIError& other) const {
        return kind_ == other.kind_ && payload_ == other.payload_ && statusCode_ == other.statusCode_;
    }

private:
    AIError(Kind kind, std::string description, std::optional<std::string> payload = std::nullopt, int status = 0);

    Kind kind_;
    std::optional<std::string> payload_;
    int statusCode_;
};

/// A language-model backend. Providers are immutable; one may serve several requests at once.
class AIProvider {
public:
    /// Receives one piece of the raw answer (tags included), on the requesting thread.
    using PieceHandler = std::function<void(std::string_view piece)>;

    virtual ~AIProvider() = default;

    virtual AIProviderType type() const = 0;

    /// Sends the request and hands every piece of the answer to `onPiece` in arrival order;
    /// the answer is the concatenation of the pieces. Blocking: run it on a worker thread
    /// inside `core::Task::run`; callers post the pieces to the main queue themselves. Returns
    /// when the answer is complete; throws the request's error (an `AIError` or a transport
    /// `core::Error`), or `core::CancellationError` once the current task is cancelled.
    virtual void processStream(const std::string& prompt, const std::string& text,
                               const PieceHandler& onPiece) const = 0;

    /// The finished answer, cleaned by `AIRequestSupport::extractResultText`. Joins
    /// `processStream`; errors pass through unchanged; an empty cleaned answer is
    /// `AIError::invalidResponse`. Blocking like `processStream`.
    virtual std::string process(const std::string& prompt, const std::string& text) const;
};

}  // namespace app

namespace core {
template <>
std::optional<app::AIProviderType> fromRaw<app::AIProviderType>(std::string_view raw);
}  // namespace core
