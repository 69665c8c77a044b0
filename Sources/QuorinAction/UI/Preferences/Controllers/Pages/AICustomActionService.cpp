/*
 * Turns a user's words into a model prompt and the model's answer into an AICustomActionSynthesis.
 * prepare reads the provider and builds the prompt, send makes the blocking call, and synthesize
 * strips the wrapping, decodes the JSON into the manifest structs and maps their values. Decoding
 * is strict about JSON types, while kindFor and deliveryFor accept any word and fall back to a
 * default. The functions on AIActionDeliveryMode give each delivery its raw name, label and
 * symbol.
 */
#include "QuorinAction/UI/Preferences/Controllers/Pages/AICustomActionService.hpp"

#include <vector>

#include "Core/Log.hpp"
#include "Core/System/Json.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/Text.hpp"
#include "QuorinAction/AI/AIRequestSupport.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"

namespace app {

namespace {

namespace json = core::json;

/// One action of the model's answer; every member optional, a mistyped one fails the answer.
struct AIManifestActionDetail {
    std::optional<std::string> title;
    std::optional<std::string> icon;
    // Free text from the model; kindFor reduces it to one of the four kinds.
    std::optional<std::string> type;
    std::optional<std::string> scriptCode;
    std::optional<std::string> url;
    std::optional<std::string> output;
    // The model's word for the delivery, such as "paste-or-copy", which deliveryFor maps.
    std::optional<std::string> result;
    std::optional<bool> isAsync;

    // The values are matched to the fields by position, so this order must follow the declarations
    // above. Swapping two strings would still compile and silently mix them up.
    static AIManifestActionDetail decode(const json::Json& value) {
        const auto& object = json::asObject(value, "action");
        return {json::optional<std::string>(object, "title"),  json::optional<std::string>(object, "icon"),
                json::optional<std::string>(object, "type"),   json::optional<std::string>(object, "scriptCode"),
                json::optional<std::string>(object, "url"),    json::optional<std::string>(object, "output"),
                json::optional<std::string>(object, "result"), json::optional<bool>(object, "isAsync")};
    }
};

/// The model's answer: a manifest of one action.
struct AIManifestResponse {
    std::optional<std::string> identifier;
    // Becomes the title when the action itself has none.
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<AIManifestActionDetail> action;
    std::optional<std::vector<AIManifestActionDetail>> actions;

    static AIManifestResponse decode(const json::Json& value) {
        const auto& object = json::asObject(value, "answer");
        AIManifestResponse response{json::optional<std::string>(object, "identifier"),
                                    json::optional<std::string>(object, "name"),
                                    json::optional<std::string>(object, "description"), std::nullopt, std::nullopt};
        if (json::has(object, "action")) response.action = AIManifestActionDetail::decode(object.at("action"));
        if (json::has(object, "actions")) {
            const auto& list = object.at("actions");
            if (!list.is_array()) throw json::typeMismatch("actions", "array");
            // Creates the list even when the array is empty; resolvedAction then treats an empty
            // list like an absent one.
            response.actions.emplace();
            // Each element is decoded although only the first can be used, so a mistyped later
            // action fails the whole answer.
            for (const auto& element : list) response.actions->push_back(AIManifestActionDetail::decode(element));
        }
        return response;
    }

    /// `action`, else the first of `actions`.
    std::optional<AIManifestActionDetail> resolvedAction() const {
        // A single action wins over the list. With neither, or with an empty list, the result is
        // none and synthesize rejects the answer.
        if (action) return action;
        if (actions && !actions->empty()) return actions->front();
        return std::nullopt;
    }
};

}  // namespace

std::string_view toRaw(AIActionDeliveryMode mode) {
    switch (mode) {
    case AIActionDeliveryMode::replace: return "replace";
    case AIActionDeliveryMode::copy: return "copy";
    case AIActionDeliveryMode::preview: return "preview";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new mode is not handled.
    return "replace";
}

std::string label(AIActionDeliveryMode mode) {
    switch (mode) {
    case AIActionDeliveryMode::replace: return core::L("Paste");
    case AIActionDeliveryMode::copy: return core::L("Copy");
    case AIActionDeliveryMode::preview: return core::L("Show");
    }
    return core::L("Paste");
}

std::string_view symbol(AIActionDeliveryMode mode) {
    switch (mode) {
    case AIActionDeliveryMode::replace: return "arrow.triangle.2.circlepath";
    case AIActionDeliveryMode::copy: return "doc.on.doc";
    case AIActionDeliveryMode::preview: return "eye";
    }
    return "arrow.triangle.2.circlepath";
}

const std::string& AICustomActionService::systemPromptText() {
    // Built once, on first use. The text between the raw string's delimiters is sent as it stands,
    // so a note or an indent added there would reach the model. The keys in its schema must stay
    // in step with those the decode functions read.
    static const std::string text = std::string(R"(You are an expert Velloq macOS extension architect.
Your job is to generate a valid, self-contained Velloq extension manifest according to the user's request.

OUTPUT FORMAT:
Output your answer or response inside <result>...</result> tags.
Inside <result>, output ONLY a valid JSON object matching the velloq.json schema below. Do not wrap in markdown fences or include explanations.

SCHEMA:
{
  "identifier": "com.velloq.user.<slug>",
  "name": "<Concise Action Name>",
  "description": "<Concise 1-sentence description of what this action does>",
  "action": {
    "title": "<Concise Title>",
    "icon": "<SF Symbol name, e.g. textformat, curlybraces, arrow.triangle.2.circlepath, doc.on.clipboard, terminal, wand.and.stars, link>",
    "type": "javascript",
    "scriptCode": "<JavaScript function action(text) { ... }>",
    "output": "text",
    "result": "<paste-or-copy | copy | preview>",
    "isAsync": false
  }
}

RULES:
1. Default to "type": "javascript".
   - Entry point function MUST be: function action(text) { ... }
   - Return the transformed text as a string.
   - If calling web APIs, use velloq.fetch(url, options) and set "isAsync": true.
   - macOS JavaScriptCore environment: NO browser DOM (no window, document, atob, btoa). Implement algorithms (e.g. Base64, hashing, formatting) in pure JS.
   - For web searches or opening links, use "type": "url" with "url": "https://...{query}".
2. Infer Delivery ("result"):
   - "paste-or-copy": When the action transforms selected text (e.g. format, convert, case change, translate).
   - "copy": When the action extracts or generates text to save to clipboard.
   - "preview": When the action calculates stats, counts, or informational preview without replacing.
3. SF Symbol: Choose an existing, relevant SF Symbol name for macOS 14+.
)") + std::string(AIRequestSupport::standalonePromptMarker);
    return text;
}

std::string AICustomActionService::prompt(std::string_view userRequest) {
    return systemPromptText() + "\n\nUser Request: " + core::text::trim(userRequest);
}

AICustomActionService::Request AICustomActionService::prepare(const AIServiceManager& manager,
                                                              std::string_view userRequest) {
    // Checked before the provider is read, so nothing is built for a model while AI is off. A null
    // provider is not rejected here but in send.
    if (!manager.isAIEnabled()) {
        throw AIError::providerUnavailable(core::L("AI features are disabled. Please enable AI in Preferences → AI."));
    }
    // The request shares ownership of the provider, which keeps it alive for the worker even if
    // the manager moves to another one meanwhile.
    return {manager.currentProvider(), prompt(userRequest)};
}

AICustomActionService::Generated AICustomActionService::send(const Request& request, const SyntaxCheck& check) {
    if (!request.provider) throw AIError::providerUnavailable(core::L("No AI provider is configured."));
    // The second argument stays empty because the prompt already holds both the instructions and
    // the user's request.
    return synthesize(request.provider->process(request.prompt, ""), check);
}

AICustomActionService::Generated AICustomActionService::synthesize(std::string_view answer, const SyntaxCheck& check) {
    AIManifestResponse response;
    try {
        response = AIManifestResponse::decode(json::parseOrThrow(cleanJSONResponse(answer)));
    } catch (const std::exception&) {
        // The decoder's own words mean nothing to the user.
        throw AIError::invalidResponse();
    }
    const auto detail = response.resolvedAction();
    // Well-formed JSON can still hold no action, for example an object with only a name.
    if (!detail) throw AIError::invalidResponse();

    Generated generated;
    auto& synthesis = generated.synthesis;
    // The kind comes first, since it decides whether the script is checked as JavaScript.
    synthesis.kind = kindFor(detail->type);
    synthesis.scriptCode = detail->scriptCode.value_or("");
    // Left optional, so that the builder can tell a missing address from a given one and use the
    // script instead.
    synthesis.urlTemplate = detail->url;
    synthesis.isAsync = detail->isAsync.value_or(false);
    if (synthesis.kind == "javascript" && !synthesis.scriptCode.empty() && check) {
        generated.syntaxIssue = check(synthesis.scriptCode);
        // An issue is logged and returned with the synthesis; it does not fail the answer, so the
        // user can still review and edit the code.
        if (generated.syntaxIssue) {
            core::Log::ai().error("AI generated JavaScript with syntax issue: {}", generated.syntaxIssue->message);
        }
    }
    synthesis.delivery = deliveryFor(detail->result);
    // The action's title comes first, then the manifest's name, then the fallback. An empty title
    // counts as present here; actionToSave replaces a blank one when the action is built.
    synthesis.title = detail->title ? *detail->title : response.name.value_or(fallbackTitle);
    synthesis.description = response.description.value_or("");
    synthesis.iconSymbol = sanitizeIcon(detail->icon.value_or(fallbackIcon));
    return generated;
}

std::string AICustomActionService::cleanJSONResponse(std::string_view answer) {
    auto text = core::text::trim(AIRequestSupport::extractResultText(answer));
    if (!core::text::startsWith(text, "```")) return text;
    auto lines = core::text::split(text, '\n');
    // A fence on a single line has no body to cut out. It is returned as it is, and the JSON
    // parser then rejects it.
    if (lines.size() < 2) return text;
    // The first line goes whole, so a language tag after the fence goes with it, and the last line
    // is taken to be the closing fence. An opening "```json" line, one line of JSON and a closing
    // fence leave just the JSON.
    lines.erase(lines.begin());
    lines.pop_back();
    return core::text::trim(core::text::join(lines, "\n"));
}

std::string AICustomActionService::sanitizeIcon(std::string_view icon) {
    auto text = core::text::trim(icon);
    if (core::text::startsWith(text, "symbol(") && core::text::endsWith(text, ")") && text.size() >= 8) {
        // The prefix has 7 characters and the closing bracket 1: "symbol(link)" is 12 long, so 4
        // characters from position 7 give "link". "symbol()" leaves nothing and gets the fallback
        // icon. The size test keeps the unsigned subtraction from wrapping.
        text = text.substr(7, text.size() - 8);
    }
    return text.empty() ? std::string(fallbackIcon) : text;
}

std::string AICustomActionService::kindFor(const std::optional<std::string>& type) {
    // Case does not matter: "WebSearch" gives "url". "script" counts as shell, which makes the
    // builder ask for confirmation, and an unknown word such as "python" gives "javascript".
    const auto lowered = core::text::lowercasedRoot(type.value_or("javascript"));
    if (lowered == "url" || lowered == "websearch" || lowered == "web" || lowered == "search") return "url";
    if (lowered == "shell" || lowered == "shellinline" || lowered == "script") return "shell";
    if (lowered == "textsnippet" || lowered == "snippet" || lowered == "text") return "textsnippet";
    return "javascript";
}

AIActionDeliveryMode AICustomActionService::deliveryFor(const std::optional<std::string>& result) {
    const auto lowered = core::text::lowercasedRoot(result.value_or(""));
    if (lowered == "copy") return AIActionDeliveryMode::copy;
    if (lowered == "preview" || lowered == "open") return AIActionDeliveryMode::preview;
    // Catches "paste-or-copy", the word the instructions ask for, along with absent and unknown
    // values.
    return AIActionDeliveryMode::replace;
}

}  // namespace app

namespace core {
// Searches kAllAIActionDeliveryModes, so a new mode must be added to that array to be found from
// its raw name.
template <>
std::optional<app::AIActionDeliveryMode> fromRaw<app::AIActionDeliveryMode>(std::string_view raw) {
    return findRaw(app::kAllAIActionDeliveryModes, raw);
}
}  // namespace core
