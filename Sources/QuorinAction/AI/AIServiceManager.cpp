/*
 * Reads and writes the AI settings, creates the provider for the next request and manages the list
 * of action presets. The settings store holds the real state: getters read it afresh, and each
 * write is announced with `willChange` before the value is set. Presets are stored as one JSON
 * string, so an edit decodes the whole list, changes a copy and saves it through `setPresets`,
 * which then notifies `presetsDidChange`. Constructing a manager first carries older settings over
 * to the current keys. Stored strings that are not recognised fall back to a default when they are
 * turned into a type.
 */
#include "QuorinAction/AI/AIServiceManager.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "Core/Log.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/MainQueue.hpp"
#include "Core/System/Text.hpp"
#include "Core/System/UUID.hpp"
#include "QuorinAction/AI/AppleIntelligenceAvailability.hpp"
#include "QuorinAction/AI/Providers/AppleIntelligenceProvider.hpp"
#include "QuorinAction/AI/Providers/LocalLLMProvider.hpp"
#include "QuorinAction/Settings/AppSettingKeys.hpp"

namespace app {

namespace {

using AppKeys = AppSettingKeys;

// Guards `decodeFailureLogged`, which all managers in the process share.
std::mutex decodeFailureLock;
bool decodeFailureLogged = false;

// `presets` decodes on every call, so without the flag one bad value would fill the log. The lock
// is released before logging, so it is not held during the write.
void logDecodeFailureOnce() {
    {
        std::lock_guard lock(decodeFailureLock);
        if (decodeFailureLogged) return;
        decodeFailureLogged = true;
    }
    core::Log::ai().error("Failed to decode saved AI action presets; using defaults");
}

// Gives nothing both for a missing value and for one of another type, so callers need not tell the
// two apart.
std::optional<std::string> storedString(const core::SettingsStore& store, const std::string& name) {
    const auto object = store.rawObject(name);
    if (!object) return std::nullopt;
    if (const auto* text = object->getIf<std::string>()) return *text;
    return std::nullopt;
}

// Makes prompts comparable regardless of letter case and spacing: "  Fix\n the  Text " becomes
// "fix the text".
std::string normalizedPrompt(std::string_view prompt) {
    std::vector<std::string> pieces;
    std::string current;
    for (const char32_t scalar : core::text::scalars(prompt)) {
        if (core::text::isWhitespace(scalar)) {
            // `std::exchange` hands over the word and empties `current` in one step; the check
            // before it keeps runs of whitespace from adding empty pieces.
            if (!current.empty()) pieces.push_back(std::exchange(current, {}));
        } else {
            current += core::text::fromScalar(scalar);
        }
    }
    // The last word has no whitespace after it to push it out of the loop.
    if (!current.empty()) pieces.push_back(std::move(current));
    return core::text::lowercased(core::text::join(pieces, " "));
}

}  // namespace

namespace detail {
// After this call the next decoding failure is logged again.
void resetPresetDecodeFailureLog() {
    std::lock_guard lock(decodeFailureLock);
    decodeFailureLogged = false;
}
}  // namespace detail

// Keeps a reference to the store, which must therefore outlive the manager.
AIServiceManager::AIServiceManager(core::SettingsStore& settingsStore) : settingsStore_(settingsStore) {
    // Asks for the raw object because `get` would answer with the key's default and hide that
    // nothing is stored. Once the new key exists, later launches skip this step and the user's
    // current value is never overwritten by the older one.
    if (!settingsStore_.rawObject(AppKeys::aiLocalURL().name)) {
        const auto legacy = storedString(settingsStore_, "aiOllamaURL");
        if (legacy && !legacy->empty()) {
            willChange();
            settingsStore_.set(AppKeys::aiLocalURL(), *legacy);
            willChange();
            // The carried-over address belongs to an Ollama server, so the preset is stored with
            // it; otherwise `currentProvider` would pair that address with another preset's
            // thinking setting.
            settingsStore_.set(AppKeys::aiLocalPreset(), std::string(toRaw(LocalLLMPreset::ollama)));
        }
    }
    // Checked apart from the URL, so a model is still carried over when a new URL is already
    // stored.
    if (!settingsStore_.rawObject(AppKeys::aiLocalModel().name)) {
        const auto legacy = storedString(settingsStore_, "aiOllamaModel");
        if (legacy && !legacy->empty()) {
            willChange();
            settingsStore_.set(AppKeys::aiLocalModel(), *legacy);
        }
    }
    // Covers a stored choice of the on-device model on a system that does not support it. With
    // nothing stored, `activeProviderRaw` already answers "local" there and nothing is written.
    if (!AppleIntelligenceAvailability::isSupported() && activeProviderRaw() == toRaw(AIProviderType::apple)) {
        setActiveProviderRaw(std::string(toRaw(AIProviderType::local)));
    }
}

AIServiceManager& AIServiceManager::shared() {
    // Created on first use, so the carry-over of older settings happens at that moment; C++
    // guarantees a single initialisation even with several threads calling.
    static AIServiceManager instance(core::DefaultSettingsStore::shared());
    return instance;
}

// One subject serves all managers; the pointer it sends is the address of the manager whose
// presets changed.
const core::Subject<const void*>& AIServiceManager::presetsDidChange() {
    static const core::Subject<const void*> subject;
    return subject;
}

bool AIServiceManager::isAIEnabled() const { return settingsStore_.get(core::SettingKeys::isAIEnabled()); }
void AIServiceManager::setAIEnabled(bool enabled) {
    willChange();
    settingsStore_.set(core::SettingKeys::isAIEnabled(), enabled);
}

std::string AIServiceManager::activeProviderRaw() const {
    // The default is the on-device model only where it is supported at the moment of reading.
    auto key = AppKeys::aiActiveProvider();
    key.defaultValue = std::string(
        toRaw(AppleIntelligenceAvailability::isSupported() ? AIProviderType::apple : AIProviderType::local));
    return settingsStore_.get(key);
}
// Stores the string unchecked; `activeProviderType` deals with unknown values when reading.
void AIServiceManager::setActiveProviderRaw(const std::string& raw) {
    willChange();
    settingsStore_.set(AppKeys::aiActiveProvider(), raw);
}

std::string AIServiceManager::localPresetRaw() const { return settingsStore_.get(AppKeys::aiLocalPreset()); }
void AIServiceManager::setLocalPresetRaw(const std::string& raw) {
    willChange();
    settingsStore_.set(AppKeys::aiLocalPreset(), raw);
}

std::string AIServiceManager::localURL() const { return settingsStore_.get(AppKeys::aiLocalURL()); }
void AIServiceManager::setLocalURL(const std::string& url) {
    willChange();
    settingsStore_.set(AppKeys::aiLocalURL(), url);
}

std::string AIServiceManager::localModel() const { return settingsStore_.get(AppKeys::aiLocalModel()); }
void AIServiceManager::setLocalModel(const std::string& model) {
    willChange();
    settingsStore_.set(AppKeys::aiLocalModel(), model);
}

std::string AIServiceManager::localCustomModel() const {
    return settingsStore_.get(AppKeys::aiLocalCustomModel());
}
void AIServiceManager::setLocalCustomModel(const std::string& model) {
    willChange();
    settingsStore_.set(AppKeys::aiLocalCustomModel(), model);
}

std::string AIServiceManager::actionPresetsJSON() const {
    return settingsStore_.get(AppKeys::aiActionPresetsJSON());
}
void AIServiceManager::setActionPresetsJSON(const std::string& json) {
    willChange();
    settingsStore_.set(AppKeys::aiActionPresetsJSON(), json);
}

AIProviderType AIServiceManager::activeProviderType() const {
    const auto raw = activeProviderRaw();
    // "ollama" is accepted as an older spelling of the local kind. Any other string counts as the
    // on-device model where that is supported, and as local elsewhere.
    if (raw == "local" || raw == "ollama") return AIProviderType::local;
    return AppleIntelligenceAvailability::isSupported() ? AIProviderType::apple : AIProviderType::local;
}
void AIServiceManager::setActiveProviderType(AIProviderType type) { setActiveProviderRaw(std::string(toRaw(type))); }

LocalLLMPreset AIServiceManager::localPreset() const {
    return core::fromRaw<LocalLLMPreset>(localPresetRaw()).value_or(LocalLLMPreset::lmstudio);
}

// Choosing a preset also replaces the URL and, if the preset has default models, the selected
// model. Without defaults the previous model stays; the custom model name is left alone in either
// case.
void AIServiceManager::setLocalPreset(LocalLLMPreset preset) {
    setLocalPresetRaw(std::string(toRaw(preset)));
    setLocalURL(defaultBaseURL(preset));
    const auto models = defaultModels(preset);
    if (!models.empty()) setLocalModel(models.front());
}

std::string AIServiceManager::effectiveLocalModel() const {
    const auto model = localModel();
    // "custom" is a marker, not a model name: the real name is in the separate custom setting and
    // may come out empty.
    if (model == "custom") return core::text::trim(localCustomModel());
    return model;
}

// Builds a new provider on each call from the settings as they are then, so a later change reaches
// the next provider and not one already handed out. An override, when set, bypasses the settings.
std::shared_ptr<const AIProvider> AIServiceManager::currentProvider() const {
    if (providerOverride_) return providerOverride_;
    if (activeProviderType() == AIProviderType::local) {
        return std::make_shared<LocalLLMProvider>(localURL(), effectiveLocalModel(), disablesThinking(localPreset()));
    }
    return std::make_shared<AppleIntelligenceProvider>();
}

// Returns a copy the caller may change freely. Both an empty setting and unreadable JSON lead to
// the defaults, but the unreadable JSON stays stored until the next successful `setPresets`.
std::vector<AIActionPreset> AIServiceManager::presets() const {
    const auto json = actionPresetsJSON();
    if (json.empty()) return defaultPresets();
    if (auto decoded = AIActionPreset::decodeList(json)) return std::move(*decoded);
    logDecodeFailureOnce();
    return defaultPresets();
}

void AIServiceManager::setPresets(const std::vector<AIActionPreset>& presets) {
    core::MainQueue::assertMainThread("AIServiceManager");
    if (const auto encoded = AIActionPreset::encodeList(presets)) {
        setActionPresetsJSON(*encoded);
    } else {
        core::Log::ai().error("Failed to encode AI action presets for persistence");
    }
    // Sent after storing, so an observer that calls `presets` gets the new list. It is also sent
    // when encoding failed, in which case the stored list is unchanged.
    presetsDidChange().send(this);
}

std::vector<AIActionPreset> AIServiceManager::enabledPresets() const {
    std::vector<AIActionPreset> enabled;
    for (auto& preset : presets()) {
        // Moving out is fine because the loop runs over a temporary copy of the list.
        if (preset.isEnabled) enabled.push_back(std::move(preset));
    }
    // The result is never empty: with every preset switched off, the first default is offered,
    // even if the user disabled that one.
    if (enabled.empty()) enabled.push_back(defaultPresets().front());
    return enabled;
}

const std::vector<AIActionPreset>& AIServiceManager::defaultPresets() {
    // Built and localised once, on the first call; a language change later in the same run does
    // not alter these texts.
    static const std::vector<AIActionPreset> presets = [] {
        const auto make = [](const char* id, const char* title, const char* prompt) {
            return AIActionPreset{id, core::L(title), core::L(prompt), true};
        };
        // The ids are saved with the presets and used in action ids, so renaming one would break
        // the link to stored data. The first entry doubles as the fallback of `enabledPresets`.
        return std::vector<AIActionPreset>{
            make("proofread", "Proofread",
                 "Fix all spelling, punctuation, and grammar errors with the smallest possible changes. Preserve the "
                 "original wording, tone, and formatting — do not rewrite or rephrase sentences"),
            make("rewrite", "Rewrite",
                 "Rewrite to improve clarity, flow, and word choice while keeping the original meaning, tone, "
                 "language, and formatting"),
            make("summarize", "Summarize",
                 "Provide a concise bulleted summary of the key points, in the same language as the text. Include "
                 "only essential information — no introduction or closing remarks"),
            make("explain", "Explain",
                 "Explain what the text means in clear, simple language, in the same language as the text. Cover the "
                 "core idea and any important details a beginner would need"),
            make("translate", "Translate",
                 "Translate the text accurately into natural English, preserving the original meaning, tone, and "
                 "formatting"),
            make("fix_code", "Fix Code",
                 "Fix bugs, syntax errors, and logic issues in this code. Keep the same programming language, style, "
                 "and structure, and change as little as possible. Return only the raw working code — no markdown "
                 "code fences, no explanations"),
            make("make_shorter", "Make Shorter",
                 "Condense this text to be significantly shorter while keeping all essential information, the "
                 "original language, and the tone. Preserve the overall formatting such as paragraphs and lists"),
            make("formal_tone", "Formal Tone",
                 "Rewrite this text in a polished, professional, and formal tone. Keep the original meaning, "
                 "language, and formatting; replace slang, contractions, and casual phrasing with formal "
                 "equivalents"),
        };
    }();
    return presets;
}

// Replaces the preset with the same id where it stands, or appends it when the id is new. Main
// thread only, because it saves through `setPresets`.
void AIServiceManager::updatePreset(const AIActionPreset& preset) {
    auto list = presets();
    const auto found = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.id == preset.id; });
    if (found != list.end()) {
        *found = preset;
    } else {
        list.push_back(preset);
    }
    setPresets(list);
}

AIActionPreset AIServiceManager::addCustomPreset(std::string_view title, std::string_view prompt) {
    auto preset = makeCustomPreset(title, prompt);
    updatePreset(preset);
    return preset;
}

AIActionPreset AIServiceManager::makeCustomPreset(std::string_view title, std::string_view prompt) {
    // The id is "custom_" plus the first eight characters of a fresh UUID; the prefix keeps it
    // apart from the default ids, none of which starts that way. Nothing is saved here.
    return {"custom_" + core::makeUUID().substr(0, 8), core::text::trim(title), core::text::trim(prompt), true};
}

void AIServiceManager::movePreset(const std::string& id, std::ptrdiff_t gap) {
    const auto current = presets();
    const auto moved = reordering(current, id, gap);
    const auto sameOrder = std::equal(current.begin(), current.end(), moved.begin(), moved.end(),
                                      [](const auto& a, const auto& b) { return a.id == b.id; });
    // Dropping a preset back into its own place, or naming an unknown id, writes nothing and
    // notifies nobody.
    if (!sameOrder) setPresets(moved);
}

// `gap` counts the spaces between presets before the move: 0 is ahead of the first, the list's
// size is after the last. Moving a in [a, b, c, d] to gap 3 inserts it at index 2 and gives [b, c,
// a, d]; moving d to gap 1 gives [a, d, b, c]. An unknown id returns the list as it came.
std::vector<AIActionPreset> AIServiceManager::reordering(std::vector<AIActionPreset> presets, const std::string& id,
                                                         std::ptrdiff_t gap) {
    const auto found = std::find_if(presets.begin(), presets.end(), [&](const auto& p) { return p.id == id; });
    if (found == presets.end()) return presets;
    const auto from = found - presets.begin();
    const auto count = static_cast<std::ptrdiff_t>(presets.size());
    gap = std::clamp<std::ptrdiff_t>(gap, 0, count);
    // The gaps on either side of the preset both mean its present place.
    if (gap == from || gap == from + 1) return presets;
    auto preset = std::move(*found);
    // Erasing invalidates `found`, so the index and the preset itself were taken beforehand.
    presets.erase(found);
    // Removing the preset shifts every gap after it down by one.
    const auto insertAt = gap > from ? gap - 1 : gap;
    presets.insert(presets.begin() + insertAt, std::move(preset));
    return presets;
}

// Stores the default list itself instead of clearing the setting; custom presets are lost.
void AIServiceManager::resetPresetsToDefault() { setPresets(defaultPresets()); }

// Takes the id that follows `actionIDPrefix` and looks it up in the current list. Disabled presets
// are found too; a deleted one gives nothing.
std::optional<AIActionPreset> AIServiceManager::presetForActionID(std::string_view actionID) const {
    if (!core::text::startsWith(actionID, actionIDPrefix)) return std::nullopt;
    const auto presetID = actionID.substr(actionIDPrefix.size());
    for (auto& preset : presets()) {
        if (preset.id == presetID) return std::move(preset);
    }
    return std::nullopt;
}

std::optional<AIActionPreset> AIServiceManager::presetMatchingPrompt(std::string_view prompt) const {
    return presetMatchingPrompt(presets(), prompt);
}

std::optional<AIActionPreset> AIServiceManager::presetMatchingPrompt(const std::vector<AIActionPreset>& presets,
                                                                     std::string_view prompt) {
    const auto wanted = normalizedPrompt(prompt);
    // A blank prompt would otherwise match any preset whose own prompt is blank.
    if (wanted.empty()) return std::nullopt;
    for (const auto& preset : presets) {
        // The first match in list order wins, whether or not that preset is enabled.
        if (normalizedPrompt(preset.prompt) == wanted) return preset;
    }
    return std::nullopt;
}

}  // namespace app
