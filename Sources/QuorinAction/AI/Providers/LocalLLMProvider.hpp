#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/System/Json.hpp"
#include "QuorinAction/AI/AIProvider.hpp"

namespace app {

/// Waits of a streamed request. The idle time-out ends a request when nothing arrives for that
/// long; an answer that keeps arriving is never cut short.
struct LocalLLMTimeouts {
    std::chrono::milliseconds connect{30'000};
    std::chrono::milliseconds idle{30'000};
    /// The whole of one answer, however steadily the server sends: a server that trickles
    /// keep-alive lines forever would otherwise hold the request forever. It covers the chat
    /// request and its native fallback together. Generous, since a slow local model may take
    /// many minutes over a long answer.
    std::chrono::milliseconds total{30 * 60'000};
};

/// A language-model server on the user's machine (LM Studio, Ollama, Jan, llama.cpp, LocalAI
/// or any server of the same kind). Asks the OpenAI-compatible chat endpoint first and the
/// native generate endpoint when that attempt fails before any piece arrived. Immutable.
class LocalLLMProvider final : public AIProvider {
public:
    using Timeouts = LocalLLMTimeouts;

    /// The most a streamed answer may grow to; past it the stream ends with an error.
    static constexpr std::size_t maxAnswerBytes = 16 * 1024 * 1024;
    /// The most of an error body read for its message.
    static constexpr std::size_t errorBodyLimit = 1025;
    /// The limit on each request of the model listing.
    static constexpr std::chrono::milliseconds modelListingTimeout{5'000};

    /// `baseURL` is normalised (the LM Studio default when blank); a blank model is "default".
    LocalLLMProvider(std::string_view baseURL, std::string_view model, bool disableThinking,
                     Timeouts timeouts = Timeouts());

    const std::string& baseURL() const { return baseURL_; }
    const std::string& model() const { return model_; }
    bool disableThinking() const { return disableThinking_; }

    AIProviderType type() const override { return AIProviderType::local; }
    /// The chat stream first; the native one when the chat request cannot be made, answers
    /// with a status other than 200 or with no event of its dialect, or fails before its first
    /// piece. A chat stream that fails after pieces were delivered ends with its error, so that
    /// two answers never run together. Errors of the server or the transport are thrown in the
    /// user's words with the server's address (`LocalServerErrors`).
    void processStream(const std::string& prompt, const std::string& text, const PieceHandler& onPiece) const override;

    /// The model names a server offers: its "/v1/models" ids, else its "/api/tags" names,
    /// sorted by bytes. Throws `AIError::invalidResponse` on any failure. Blocking.
    static std::vector<std::string> fetchAvailableModels(std::string_view baseURL,
                                                         std::chrono::milliseconds timeout = modelListingTimeout);

    /// The chat-completions URL: "/chat/completions" after a base whose last path segment is
    /// "v1", else "/v1/chat/completions".
    static std::optional<std::string> resolveChatCompletionsURL(std::string_view baseURL);
    /// The models URL, by the same rule.
    static std::optional<std::string> resolveModelsURL(std::string_view baseURL);
    /// The server root of the native endpoints: the base without one trailing "/" and without
    /// any path segment "v1" (hosts and segments such as "v1beta" stay).
    static std::string nativeRoot(std::string_view baseURL);

    /// The JSON bodies of the two dialects.
    core::json::Json chatRequestBody(const std::string& systemPrompt, const std::string& userContent) const;
    core::json::Json generateRequestBody(const std::string& systemPrompt, const std::string& userContent) const;

private:
    using Deadline = std::chrono::steady_clock::time_point;

    /// True when the server answered 200 and its stream held events of the dialect.
    bool streamChat(const std::string& url, const std::string& systemPrompt, const std::string& userContent,
                    const PieceHandler& onPiece, std::size_t& delivered, Deadline deadline) const;
    void streamNative(const std::string& systemPrompt, const std::string& userContent,
                      const PieceHandler& onPiece, Deadline deadline) const;

    std::string baseURL_;
    std::string model_;
    bool disableThinking_;
    Timeouts timeouts_;
};

}  // namespace app
