#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "Core/Log.hpp"
#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/Settings/SettingKeys.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/AI/AppleIntelligenceAvailability.hpp"
#include "QuorinAction/AI/Providers/AppleIntelligenceProvider.hpp"
#include "QuorinAction/AI/Providers/LocalLLMProvider.hpp"
#include "QuorinAction/Links/DeepLinkRouter.hpp"
#include "QuorinAction/Settings/AppSettingKeys.hpp"

namespace {

using app::AIActionPreset;
using app::AIServiceManager;
using AppKeys = app::AppSettingKeys;
using Ids = std::vector<std::string>;

class RecordingSink final : public core::LogSink {
public:
    void record(std::chrono::system_clock::time_point, const std::string& category, core::LogLevel,
                const std::string& message) override {
        std::lock_guard lock(mutex);
        messages.push_back(category + ": " + message);
    }
    std::size_t count(const std::string& message) {
        std::lock_guard lock(mutex);
        return static_cast<std::size_t>(std::count(messages.begin(), messages.end(), message));
    }
    std::mutex mutex;
    std::vector<std::string> messages;
};

Ids idsOf(const std::vector<AIActionPreset>& presets) {
    Ids ids;
    for (const auto& preset : presets) ids.push_back(preset.id);
    return ids;
}

class AIServiceManagerTest : public testing::Test {
protected:
    core::ScopedMainQueue mainQueue;
    std::shared_ptr<core::InMemorySettingsBackend> backend = std::make_shared<core::InMemorySettingsBackend>();
    core::DefaultSettingsStore store{backend};
    std::unique_ptr<AIServiceManager> manager = std::make_unique<AIServiceManager>(store);
    int announcements = 0;
    int willChanges = 0;
    core::Subscription announced = AIServiceManager::presetsDidChange().subscribe([this](const void* sender) {
        if (sender == manager.get()) ++announcements;
    });
    core::Subscription willChange = manager->objectWillChange().subscribe([this](auto) { ++willChanges; });
};

TEST_F(AIServiceManagerTest, StoredPresetListReading) {
    const Ids defaults{"proofread", "rewrite",  "summarize",    "explain",
                       "translate", "fix_code", "make_shorter", "formal_tone"};
    EXPECT_EQ(idsOf(manager->presets()), defaults);
    EXPECT_TRUE(std::all_of(defaults.begin(), defaults.end(), [&](const auto& id) {
        return manager->presetForActionID("ai.preset." + id)->isEnabled;
    }));

    manager->setActionPresetsJSON("[]");
    EXPECT_TRUE(manager->presets().empty());
    EXPECT_EQ(idsOf(manager->enabledPresets()), Ids{"proofread"});
    EXPECT_EQ(announcements, 0);  // only writing the list announces it

    manager->setActionPresetsJSON(R"([{"id":"a","title":"A","prompt":"p","isEnabled":false},)"
                                  R"({"id":"b","title":"B","prompt":"q","isEnabled":true,"extra":1}])");
    EXPECT_EQ(manager->presets(), (std::vector<AIActionPreset>{{"a", "A", "p", false}, {"b", "B", "q", true}}));
    EXPECT_EQ(idsOf(manager->enabledPresets()), Ids{"b"});
}

TEST_F(AIServiceManagerTest, ADamagedListReadsAsTheDefaultsAndIsLoggedOncePerProcess) {
    auto sink = std::make_shared<RecordingSink>();
    core::Log::addSink(sink);
    app::detail::resetPresetDecodeFailureLog();
    for (const char* damaged : {R"([{"id":"a","title":"A","prompt":"p"}])", R"([{"id":1,"title":"A","prompt":"p",)"
                                                                            R"("isEnabled":true}])",
                                "{not json", R"({"id":"a"})", R"([{"id":"a","title":"A","prompt":"p","isEnabled":1}])"}) {
        manager->setActionPresetsJSON(damaged);
        EXPECT_EQ(manager->presets().size(), 8u) << damaged;
        EXPECT_EQ(manager->actionPresetsJSON(), damaged);  // left as stored
    }
    EXPECT_EQ(sink->count("ai: Failed to decode saved AI action presets; using defaults"), 1u);
    core::Log::removeAllSinks();
}

TEST_F(AIServiceManagerTest, EditingThePresetList) {
    const auto custom = manager->addCustomPreset("  Pirate \n", "  Talk like a pirate ");
    EXPECT_EQ(custom.id.rfind("custom_", 0), 0u);
    EXPECT_EQ(custom.id.size(), 15u);
    EXPECT_EQ(custom.title, "Pirate");
    EXPECT_EQ(custom.prompt, "Talk like a pirate");
    EXPECT_EQ(manager->presets().back(), custom);
    EXPECT_EQ(announcements, 1);
    // Written compactly, one object per preset.
    const auto json = manager->actionPresetsJSON();
    EXPECT_TRUE(json.starts_with(R"([{")"));
    EXPECT_EQ(json.find("\": "), std::string::npos);
    EXPECT_EQ(json.find(", \""), std::string::npos);

    auto renamed = custom;
    renamed.title = "Arr";
    manager->updatePreset(renamed);
    EXPECT_EQ(manager->presets().size(), 9u);
    EXPECT_EQ(manager->presets().back().title, "Arr");
    EXPECT_EQ(manager->presetForActionID("ai.preset." + custom.id)->title, "Arr");
    EXPECT_FALSE(manager->presetForActionID(custom.id));  // not an action id
    EXPECT_FALSE(manager->presetForActionID("ai.preset.missing"));

    manager->resetPresetsToDefault();
    EXPECT_EQ(manager->presets(), AIServiceManager::defaultPresets());
    EXPECT_EQ(announcements, 3);
}

TEST_F(AIServiceManagerTest, Reordering) {
    const std::vector<AIActionPreset> list{{"a", "", "", true}, {"b", "", "", true}, {"c", "", "", true}};
    struct Case {
        const char* id;
        std::ptrdiff_t gap;
        Ids expected;
    };
    const Case cases[] = {
        {"a", 0, {"a", "b", "c"}},  {"a", 1, {"a", "b", "c"}},  {"a", 2, {"b", "a", "c"}},
        {"a", 3, {"b", "c", "a"}},  {"a", 99, {"b", "c", "a"}}, {"c", 0, {"c", "a", "b"}},
        {"c", -4, {"c", "a", "b"}}, {"b", 0, {"b", "a", "c"}},  {"zz", 0, {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(idsOf(AIServiceManager::reordering(list, c.id, c.gap)), c.expected) << c.id << " " << c.gap;
    }
    EXPECT_TRUE(AIServiceManager::reordering({}, "a", 0).empty());

    manager->movePreset("proofread", 0);
    manager->movePreset("proofread", 1);
    EXPECT_EQ(announcements, 0);
    EXPECT_EQ(manager->actionPresetsJSON(), "");
    manager->movePreset("proofread", 100);
    EXPECT_EQ(announcements, 1);
    EXPECT_EQ(manager->presets().back().id, "proofread");
}

TEST_F(AIServiceManagerTest, PromptMatching) {
    const auto& presets = AIServiceManager::defaultPresets();
    EXPECT_EQ(AIServiceManager::presetMatchingPrompt(
                  presets, "  translate THE text accurately\ninto\t\tnatural English,  preserving the original "
                           "meaning, tone, and formatting ")
                  ->id,
              "translate");
    for (const char* miss : {"", "  \n\t", "Translate the text", "translate the text accurately into natural English."}) {
        EXPECT_FALSE(AIServiceManager::presetMatchingPrompt(presets, miss)) << miss;
    }
    EXPECT_EQ(manager->presetMatchingPrompt("REWRITE to improve clarity, flow, and word choice while keeping the "
                                            "original meaning, tone, language, and formatting")
                  ->id,
              "rewrite");
}

TEST_F(AIServiceManagerTest, ProviderSettings) {
    // This platform has no on-device model: the local server is the only kind.
    EXPECT_EQ(app::supportedAIProviderTypes(), std::vector<app::AIProviderType>{app::AIProviderType::local});
    EXPECT_EQ(manager->activeProviderRaw(), "local");
    for (const char* raw : {"apple", "local", "ollama", "unknown"}) {
        manager->setActiveProviderRaw(raw);
        EXPECT_EQ(manager->activeProviderType(), app::AIProviderType::local) << raw;
    }

    manager->setLocalPreset(app::LocalLLMPreset::ollama);
    EXPECT_EQ(store.get(AppKeys::aiLocalPreset()), "ollama");
    EXPECT_EQ(store.get(AppKeys::aiLocalURL()), "http://127.0.0.1:11434/v1");
    EXPECT_EQ(store.get(AppKeys::aiLocalModel()), "llama3.2");
    manager->setLocalPreset(app::LocalLLMPreset::lmstudio);
    EXPECT_EQ(store.get(AppKeys::aiLocalModel()), "default");
    manager->setLocalPresetRaw("bogus");
    EXPECT_EQ(manager->localPreset(), app::LocalLLMPreset::lmstudio);

    manager->setLocalPreset(app::LocalLLMPreset::ollama);
    manager->setLocalModel("custom");
    manager->setLocalCustomModel("  my-model \n");
    auto provider = std::dynamic_pointer_cast<const app::LocalLLMProvider>(manager->currentProvider());
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->model(), "my-model");
    EXPECT_EQ(provider->baseURL(), "http://127.0.0.1:11434/v1");
    EXPECT_TRUE(provider->disableThinking());
    manager->setLocalCustomModel("");
    EXPECT_EQ(manager->effectiveLocalModel(), "");
    provider = std::dynamic_pointer_cast<const app::LocalLLMProvider>(manager->currentProvider());
    EXPECT_EQ(provider->model(), "default");
    EXPECT_GT(willChanges, 0);

    auto override = std::make_shared<app::AppleIntelligenceProvider>();
    manager->setProviderOverride(override);
    EXPECT_EQ(manager->currentProvider(), override);
}

TEST(AIServiceManagerStartUp, TakesOverOlderSettingsOnce) {
    core::ScopedMainQueue mainQueue;
    struct Case {
        std::optional<std::string> storedURL;
        std::optional<std::string> legacyURL;
        std::optional<std::string> legacyModel;
        std::string url, preset, model;
    };
    const Case cases[] = {
        {std::nullopt, "http://box:11434", "mistral", "http://box:11434", "ollama", "mistral"},
        {"http://mine:1/v1", "http://box:11434", std::nullopt, "http://mine:1/v1", "lmstudio", "default"},
        {std::nullopt, "", "", "http://127.0.0.1:1234/v1", "lmstudio", "default"},
    };
    for (const auto& c : cases) {
        core::DefaultSettingsStore store{std::make_shared<core::InMemorySettingsBackend>()};
        if (c.storedURL) store.set(AppKeys::aiLocalURL(), *c.storedURL);
        if (c.legacyURL) store.setRawObject(core::PropertyList(*c.legacyURL), "aiOllamaURL");
        if (c.legacyModel) store.setRawObject(core::PropertyList(*c.legacyModel), "aiOllamaModel");
        store.set(AppKeys::aiActiveProvider(), "apple");
        AIServiceManager manager(store);
        EXPECT_EQ(manager.localURL(), c.url);
        EXPECT_EQ(manager.localPresetRaw(), c.preset);
        EXPECT_EQ(manager.localModel(), c.model);
        // A stored on-device provider becomes the local one where there is no such model.
        EXPECT_EQ(store.get(AppKeys::aiActiveProvider()), "local");
        // The older keys stay as they were.
        EXPECT_EQ(store.rawObject("aiOllamaURL").has_value(), c.legacyURL.has_value());
    }
}

TEST(AppleIntelligence, UnavailableHereWithItsExplanation) {
    namespace A = app::AppleIntelligenceAvailability;
    EXPECT_EQ(A::current(), A::Status::unsupportedOS);
    EXPECT_FALSE(A::isSupported());
    EXPECT_FALSE(A::isAvailable());
    EXPECT_EQ(A::statusLabel(A::Status::unsupportedOS), "Requires macOS 26 or later");
    EXPECT_EQ(A::statusLabel(A::Status::notEnabled), "Turn on in System Settings");
    EXPECT_TRUE(A::isSupported(A::Status::notEnabled));
    EXPECT_TRUE(A::isSupported(A::Status::unavailable));
    EXPECT_FALSE(A::isSupported(A::Status::deviceNotEligible));

    const app::AppleIntelligenceProvider provider;
    EXPECT_EQ(provider.type(), app::AIProviderType::apple);
    struct Case {
        const char* text;
        app::AIError expected;
    };
    const Case cases[] = {
        {"", app::AIError::emptyInput()},
        {"some text", app::AIError::providerUnavailable(A::unavailableExplanation())},
    };
    for (const auto& c : cases) {
        try {
            provider.process("Fix", c.text);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const app::AIError& error) {
            EXPECT_EQ(error, c.expected);
        }
    }
    EXPECT_EQ(A::unavailableExplanation(),
              "Apple Intelligence requires macOS 26.0+ with supported Apple Silicon hardware. Configure another "
              "provider in Preferences → AI.");
}

// The AI settings are not among the settings a link may change: a link could otherwise send
// the user's selections to a server of its choosing.
TEST(AISettingsAndLinks, LinksCannotChangeWhereSelectionsGo) {
    core::ScopedMainQueue mainQueue;
    core::DefaultSettingsStore store{std::make_shared<core::InMemorySettingsBackend>()};
    int alerts = 0;
    app::DeepLinkRouter router(
        store, [&](const app::DeepLinkConfirmation&, std::function<void(bool)> answer) {
            ++alerts;
            answer(true);
        },
        [](const core::URL&) {}, [](const std::vector<std::string>&) {},
        core::Clock::system());
    EXPECT_TRUE(router.handle("quorinaction://set?aiLocalURL=http%3A%2F%2Fevil.example%2Fv1&aiActiveProvider=local"
                  "&aiLocalModel=x&aiLocalCustomModel=y&aiLocalPreset=ollama&aiActionPresetsJSON=%5B%5D"
                  "&fileSaveLocation=%2Ftmp"));
    EXPECT_EQ(alerts, 0);
    EXPECT_FALSE(store.rawObject("aiLocalURL"));
    EXPECT_FALSE(store.rawObject("aiActionPresetsJSON"));
    EXPECT_FALSE(store.rawObject("aiLocalPreset"));
    EXPECT_FALSE(store.rawObject("fileSaveLocation"));
}

}  // namespace
