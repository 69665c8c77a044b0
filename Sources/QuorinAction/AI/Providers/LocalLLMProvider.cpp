/*
 * Streams an answer from a local model server over HTTP, trying two dialects in turn.
 * processStream checks the input, fixes one deadline and runs streamChat; if that returns false or
 * fails before a piece was delivered, streamNative asks again in the other dialect. Both give line
 * callbacks to performStreaming, and the callbacks decode the JSON and pass the text to the
 * caller's handler while the transfer runs. The model listing follows the same order, OpenAI-style
 * endpoint first and native second. Transport and server errors go through LocalServerErrors,
 * while cancellation is passed on unchanged.
 */
#include "QuorinAction/AI/Providers/LocalLLMProvider.hpp"

#include <algorithm>

#include "Core/Log.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/Task.hpp"
#include "Core/System/Text.hpp"
#include "Core/System/URL.hpp"
#include "QuorinAction/AI/AIRequestSupport.hpp"
#include "QuorinAction/AI/Providers/LocalLLMPreset.hpp"
#include "QuorinAction/AI/Providers/LocalServerErrors.hpp"
#include "QuorinAction/Network/HTTPClient.hpp"

namespace app {

namespace {

// A listing larger than this is not a list of models.
constexpr std::size_t kListingLimit = 8 * 1024 * 1024;

std::string withoutTrailingSlash(std::string_view url) {
    std::string out(url);
    // Takes off one slash at most, so a base ending in "//" keeps one of them.
    if (!out.empty() && out.back() == '/') out.pop_back();
    return out;
}

/// Whether the last path segment of the URL is "v1".
bool endsWithV1Segment(const std::string& url) {
    // The path is compared rather than the whole text: a URL whose host is "v1" also ends in "/v1"
    // as text, yet has no such path segment. The text is used only when the URL does not parse.
    const auto parsed = core::URL::parse(url);
    if (!parsed) return core::text::endsWith(url, "/v1");
    const auto path = parsed->encodedPath();
    return path == "/v1" || core::text::endsWith(path, "/v1");
}

/// The content of the first choice's delta of a chat stream event; nothing when it carries no
/// text.
std::optional<std::string> chatPiece(const core::json::Json& event) {
    // Each level is checked for its type before it is read, so an event of another shape, such as
    // a delta with only a role or an empty choices array, is skipped as one without text instead
    // of ending the stream with an exception.
    const auto choices = event.find("choices");
    if (choices == event.end() || !choices->is_array() || choices->empty()) return std::nullopt;
    const auto& first = choices->front();
    if (!first.is_object()) return std::nullopt;
    const auto delta = first.find("delta");
    if (delta == first.end() || !delta->is_object()) return std::nullopt;
    const auto content = delta->find("content");
    if (content == delta->end() || !content->is_string()) return std::nullopt;
    auto text = content->get<std::string>();
    if (text.empty()) return std::nullopt;
    return text;
}

struct NativeChunk {
    std::optional<std::string> response;
    bool done = false;
};

/// One line of the native stream; nothing when it does not decode.
std::optional<NativeChunk> nativeChunk(std::string_view line) {
    const auto object = core::json::parse(line);
    if (!object || !object->is_object()) return std::nullopt;
    try {
        // A core::Error over either member drops the whole line, so a usable "done" beside an
        // unreadable "response" is not seen.
        return NativeChunk{core::json::optional<std::string>(*object, "response"),
                           core::json::optional<bool>(*object, "done").value_or(false)};
    } catch (const core::Error&) {
        return std::nullopt;
    }
}

// A line of the stream as valid UTF-8: a server's invalid bytes become U+FFFD rather than
// costing the whole piece its JSON decoding.
std::string validLine(std::string_view line) {
    return core::text::isValidUTF8(line) ? std::string(line) : core::text::decodeUTF8Lossy(line);
}

// A piece fit for the answer text: an escaped NUL never reaches it.
std::string withoutNUL(std::string piece) {
    std::erase(piece, '\0');
    return piece;
}

// Compared in performStreaming and used again by timedOut, so the reworded error keeps the domain
// and code of the original and still reads as a time-out to code that tests them.
constexpr std::int64_t kTransferTimedOut = 28;

core::Error timedOut() {
    return core::Error(std::string(HTTPClient::errorDomain), kTransferTimedOut, core::L("The request timed out."));
}

// The transfer library's own words for a passed total deadline name byte counts; the user is
// told what the idle limit tells them.
HTTPResponse performStreaming(const HTTPRequest& request, const HTTPClient::Handlers& handlers) {
    try {
        return HTTPClient::perform(request, handlers);
    } catch (const core::Error& error) {
        // Only the transfer's time-out is reworded. Every other error leaves with its own type and
        // text, which the handlers in processStream depend on.
        if (error.domain() != HTTPClient::errorDomain || error.code() != kTransferTimedOut) throw;
        core::Log::ai().notice("Local LLM request ended by its total deadline: {}", error.description());
        throw timedOut();
    }
}

// What is left of the answer's total deadline, at least a millisecond (the transfer library
// reads 0 as no limit); once it has passed, the time-out error.
std::chrono::milliseconds timeLeft(std::chrono::steady_clock::time_point deadline) {
    // Rounds up, so that 0.4 ms left becomes 1 ms and not 0, which would lift the limit. A
    // deadline just reached or already passed gives 0 or less and throws.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= std::chrono::milliseconds::zero()) throw timedOut();
    return left;
}

HTTPRequest postRequest(std::string url, std::string body, const LocalLLMProvider::Timeouts& timeouts,
                        std::chrono::steady_clock::time_point deadline) {
    HTTPRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.headers = {{"Content-Type", "application/json"}};
    request.body = std::move(body);
    // Measured when the request is built, so the fallback gets only the rest: if the chat attempt
    // used 10 of 30 minutes, the native request gets 20. The connect wait is capped by it too:
    // with 12 s left it is 12 s, not 30 s.
    const auto left = timeLeft(deadline);
    request.connectTimeout = std::min(timeouts.connect, left);
    request.idleTimeout = timeouts.idle;
    request.totalTimeout = left;
    request.maxBodyBytes = LocalLLMProvider::maxAnswerBytes;
    return request;
}

/// The `key` values of the objects in the `member` array of a listing; nothing when the
/// request fails, the status is not 200 or the answer does not decode.
std::optional<std::vector<std::string>> listNames(const std::string& url, const char* member, const char* key,
                                                  std::chrono::milliseconds timeout) {
    HTTPRequest request;
    request.url = url;
    request.connectTimeout = timeout;
    request.idleTimeout = timeout;
    request.totalTimeout = timeout;
    HTTPResponse response;
    try {
        response = HTTPClient::fetch(request, kListingLimit);
    } catch (const core::CancellationError&) {
        // Cancellation must not count as a failed listing, or fetchAvailableModels would go on to
        // its second request.
        throw;
    } catch (const core::Error&) {
        return std::nullopt;
    }
    if (response.status != 200) return std::nullopt;
    const auto parsed = core::json::parse(response.body);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    try {
        const auto items = parsed->find(member);
        if (items == parsed->end() || items->is_null()) return std::nullopt;
        if (!items->is_array()) return std::nullopt;
        std::vector<std::string> names;
        // A core::Error over a single item discards the names gathered so far and makes the whole
        // listing count as failed.
        for (const auto& item : *items) names.push_back(core::json::required<std::string>(core::json::asObject(item), key));
        // Byte order puts capitals first: "Qwen" comes before "llama".
        std::sort(names.begin(), names.end());
        return names;
    } catch (const core::Error&) {
        return std::nullopt;
    }
}

std::optional<std::string> resolveEndpoint(std::string_view baseURL, std::string_view endpoint) {
    const auto base = withoutTrailingSlash(baseURL);
    if (endsWithV1Segment(base)) {
        auto url = base + std::string(endpoint);
        if (core::URL::parse(url)) return url;
        return std::nullopt;
    }
    // A base without "v1" gets it inserted. The second form, without "/v1", is used only when the
    // first does not parse as a URL; no server is asked here, so a refused request does not lead
    // to it.
    for (auto url : {base + "/v1" + std::string(endpoint), base + std::string(endpoint)}) {
        if (core::URL::parse(url)) return url;
    }
    return std::nullopt;
}

}  // namespace

LocalLLMProvider::LocalLLMProvider(std::string_view baseURL, std::string_view model, bool disableThinking,
                                   Timeouts timeouts)
    : baseURL_(AIRequestSupport::normalizedBaseURL(baseURL, defaultBaseURL(LocalLLMPreset::lmstudio))),
      model_(core::text::trim(model)),
      disableThinking_(disableThinking),
      timeouts_(timeouts) {
    // Tested after trimming, so a model name of nothing but spaces also becomes "default".
    if (model_.empty()) model_ = "default";
}

std::optional<std::string> LocalLLMProvider::resolveChatCompletionsURL(std::string_view baseURL) {
    return resolveEndpoint(baseURL, "/chat/completions");
}

std::optional<std::string> LocalLLMProvider::resolveModelsURL(std::string_view baseURL) {
    return resolveEndpoint(baseURL, "/models");
}

std::string LocalLLMProvider::nativeRoot(std::string_view baseURL) {
    const auto base = withoutTrailingSlash(baseURL);
    const auto parsed = core::URL::parse(base);
    if (!parsed) return base;
    // Split the text at the path, so that the scheme, host and port stay exactly as typed.
    const auto path = parsed->encodedPath();
    const auto authorityEnd = base.find("//") == std::string::npos ? 0 : base.find('/', base.find("//") + 2);
    if (path.empty() || authorityEnd == std::string::npos) return base;
    const auto pathEnd = authorityEnd + path.size();
    std::vector<std::string> kept;
    // Only whole segments are dropped, wherever they stand: "/proxy/v1" becomes "/proxy", and
    // "/v1" alone becomes nothing.
    for (auto& segment : core::text::split(path, '/')) {
        if (segment != "v1") kept.push_back(std::move(segment));
    }
    auto rebuilt = core::text::join(kept, "/");
    if (!rebuilt.empty() && rebuilt.front() != '/') rebuilt.insert(rebuilt.begin(), '/');
    // A bare slash is cleared because the callers append a path that begins with one, such as
    // "/api/tags".
    if (rebuilt == "/") rebuilt.clear();
    return base.substr(0, authorityEnd) + rebuilt + base.substr(pathEnd);
}

core::json::Json LocalLLMProvider::chatRequestBody(const std::string& systemPrompt,
                                                   const std::string& userContent) const {
    core::json::Json body = core::json::Json::object();
    body["model"] = model_;
    body["messages"] = core::json::Json::array({
        core::json::Json{{"role", "system"}, {"content", systemPrompt}},
        core::json::Json{{"role", "user"}, {"content", userContent}},
    });
    body["stream"] = true;
    // Left out altogether when thinking is not disabled, so the server's own default applies. The
    // native body carries the same choice as "think".
    if (disableThinking_) body["reasoning_effort"] = "none";
    return body;
}

core::json::Json LocalLLMProvider::generateRequestBody(const std::string& systemPrompt,
                                                       const std::string& userContent) const {
    core::json::Json body = core::json::Json::object();
    body["model"] = model_;
    // This dialect is sent one prompt text instead of messages with roles, so the system prompt
    // goes first and a blank line parts it from the user's content.
    body["prompt"] = systemPrompt + "\n\n" + userContent;
    body["stream"] = true;
    if (disableThinking_) body["think"] = false;
    return body;
}

void LocalLLMProvider::processStream(const std::string& prompt, const std::string& text,
                                     const PieceHandler& onPiece) const {
    // Stands outside the try block, so an input error reaches the caller as thrown and is not
    // reworded as a server error.
    const auto [validPrompt, validText] = AIRequestSupport::validateInput(prompt, text);
    const auto system = AIRequestSupport::systemPrompt(validPrompt, !validText.empty(), false);
    const auto user = AIRequestSupport::userContent(validText, validPrompt);
    const auto deadline = std::chrono::steady_clock::now() + timeouts_.total;

    try {
        if (const auto chatURL = resolveChatCompletionsURL(baseURL_)) {
            // Passed by reference so that the count outlives an exception from streamChat: 0 means
            // the fallback may still run, more means the caller already holds part of an answer.
            std::size_t delivered = 0;
            try {
                // A false return falls through to the native request without an error. Nothing was
                // delivered in that case, since an event is marked as understood before its text
                // is passed on.
                if (streamChat(*chatURL, system, user, onPiece, delivered, deadline)) return;
            } catch (const core::CancellationError&) {
                throw;
            } catch (const std::exception& error) {
                // A cancelled task may surface as some other error. Without this test, made before
                // the others, the fallback could start for a request nobody waits for.
                if (core::Task::isCancelled()) throw core::CancellationError();
                if (delivered > 0) throw;
                // The deadline covers both attempts: once it has passed, no fallback follows.
                if (std::chrono::steady_clock::now() >= deadline) throw timedOut();
                core::Log::ai().debug("OpenAI-compatible chat completion failed on {}; trying Ollama native fallback: {}",
                                      *chatURL, std::string(error.what()));
            }
        }
        streamNative(system, user, onPiece, deadline);
    } catch (const core::CancellationError&) {
        throw;
    } catch (const core::Error&) {
        if (core::Task::isCancelled()) throw;
        // Called inside the handler because std::current_exception yields the error only while it
        // is being handled.
        LocalServerErrors::rethrowInUserWords(std::current_exception(), baseURL_);
    }
}

bool LocalLLMProvider::streamChat(const std::string& url, const std::string& systemPrompt,
                                  const std::string& userContent, const PieceHandler& onPiece,
                                  std::size_t& delivered, Deadline deadline) const {
    bool answered = false;
    // Whether any line was an event of this dialect: a 200 answer made of none is no answer.
    bool understood = false;
    HTTPClient::Handlers handlers;
    handlers.onHead = [&answered](int status) {
        // The body of a refused chat request is discarded: streamNative asks again, and its own
        // status and body are the ones reported.
        answered = status == 200;
        return answered ? HTTPBodyMode::lines : HTTPBodyMode::discard;
    };
    handlers.onLine = [&](std::string_view raw) {
        // Owns the bytes that trimmed and payload point into, so it must stay a named local for
        // the whole callback. Returning true asks for the next line, which is how blank lines and
        // fields other than "data:" are passed over.
        const auto line = validLine(raw);
        const auto trimmed = core::text::trimmedView(line);
        if (!core::text::startsWith(trimmed, "data:")) return true;
        const auto payload = core::text::trimmedView(trimmed.substr(5));
        // The end mark counts as understood, so a stream that ends properly without any text is a
        // complete answer and does not bring on the fallback.
        if (payload == "[DONE]") {
            understood = true;
            return false;
        }
        const auto event = core::json::parse(payload);
        if (!event || !event->is_object()) return true;
        understood = true;
        if (const auto piece = chatPiece(*event)) {
            const auto text = withoutNUL(std::string(*piece));
            // A piece made only of NULs is empty by now and must not count as delivered, since
            // that would rule out the fallback.
            if (text.empty()) return true;
            // Counted before the call, so that an exception thrown by onPiece itself also stops
            // the fallback; otherwise the handler could be given a second answer.
            ++delivered;
            onPiece(text);
        }
        return true;
    };
    performStreaming(
        postRequest(url, core::json::dump(chatRequestBody(systemPrompt, userContent)), timeouts_, deadline), handlers);
    return answered && understood;
}

void LocalLLMProvider::streamNative(const std::string& systemPrompt, const std::string& userContent,
                                    const PieceHandler& onPiece, Deadline deadline) const {
    const auto url = nativeRoot(baseURL_) + "/api/generate";
    if (!core::URL::parse(url)) throw AIError::invalidURL(baseURL_);

    std::optional<int> failedStatus;
    bool understood = false;
    HTTPClient::Handlers handlers;
    handlers.collectLimit = errorBodyLimit;
    handlers.onHead = [&failedStatus](int status) {
        if (status == 200) return HTTPBodyMode::lines;
        // Kept for later instead of thrown, because the message also needs the error body, which
        // is at hand only after performStreaming returns.
        failedStatus = status;
        return HTTPBodyMode::collect;
    };
    handlers.onLine = [&](std::string_view raw) {
        const auto line = validLine(raw);
        const auto trimmed = core::text::trimmedView(line);
        if (trimmed.empty()) return true;
        const auto chunk = nativeChunk(trimmed);
        if (!chunk) return true;
        // Any line that decodes counts, even one without text, so an empty answer from the model
        // is accepted while a 200 reply with no decodable line is an invalid response.
        understood = true;
        if (chunk->response) {
            const auto text = withoutNUL(*chunk->response);
            if (!text.empty()) onPiece(text);
        }
        // Looked at after the text is passed on, so a last line that carries both "response" and
        // "done" loses nothing.
        return !chunk->done;
    };
    const auto response = performStreaming(
        postRequest(url, core::json::dump(generateRequestBody(systemPrompt, userContent)), timeouts_, deadline),
        handlers);
    // Must come before the test of understood: with a failed status no line is decoded, so the
    // other order would hide the status behind a general invalid response.
    if (failedStatus) throw AIRequestSupport::httpErrorMessage(*failedStatus, response.body);
    if (!understood) throw AIError::invalidResponse();
}

std::vector<std::string> LocalLLMProvider::fetchAvailableModels(std::string_view baseURL,
                                                                std::chrono::milliseconds timeout) {
    const auto base = AIRequestSupport::normalizedBaseURL(baseURL, defaultBaseURL(LocalLLMPreset::lmstudio));
    if (const auto modelsURL = resolveModelsURL(base)) {
        // An empty list is treated like a failure, so the native endpoint is still asked. The
        // timeout holds for each request, so with the default of 5 s both together may take about
        // 10 s.
        if (auto names = listNames(*modelsURL, "data", "id", timeout); names && !names->empty()) {
            return std::move(*names);
        }
    }
    const auto tagsURL = nativeRoot(base) + "/api/tags";
    if (!core::URL::parse(tagsURL)) throw AIError::invalidResponse();
    auto names = listNames(tagsURL, "models", "name", timeout);
    if (!names || names->empty()) throw AIError::invalidResponse();
    return std::move(*names);
}

}  // namespace app
