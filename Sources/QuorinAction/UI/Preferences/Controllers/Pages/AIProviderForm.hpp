#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/Settings/SettingsStore.hpp"
#include "QuorinAction/AI/AIModelListing.hpp"
#include "QuorinAction/AI/Providers/LocalLLMPreset.hpp"
#include "QuorinAction/UI/Preferences/Model/AIEndpointRule.hpp"

namespace app {

class AIServiceManager;

/// The logic of the AI page's provider form: which provider, which local server preset,
/// endpoint and model. It keeps no setting of its own (they are the manager's), only the state
/// of the model listing, which starts only when the user asks for it (opening the model list,
/// pressing refresh). Every listing is tagged with a generation and its endpoint: only the
/// newest one applies its answer, and only while the stored endpoint is still the one it asked;
/// the busy flag always ends with the newest listing. Main thread.
class AIProviderForm final {
public:
    /// What the form shows of the listings.
    struct Listing {
        std::vector<std::string> fetchedModels;  // of the last answer applied
        bool isFetching = false;
        std::optional<std::string> error;  // of the last failed listing, until the next starts
        int generation = 0;                // listings started so far
    };
    struct ProviderChoice {
        std::string title;
        std::string id;
    };

    /// All three outlive the form.
    AIProviderForm(AIServiceManager& manager, core::SettingsStore& settings, AIModelListing& listing);

    const Listing& listing() const { return listing_; }
    /// Runs after every change of the listing state (busy, models, error).
    void setOnListingChanged(std::function<void()> handler) { onListingChanged_ = std::move(handler); }

    bool isAIEnabled() const;
    /// "Local" alone here: this platform has no on-device model.
    std::vector<ProviderChoice> availableProviders() const;
    std::string activeProviderRaw() const;
    bool showsLocalServer() const;
    LocalLLMPreset preset() const;
    std::string endpoint() const;
    std::string model() const;
    std::string customModelName() const;
    bool showsCustomModelName() const { return model() == "custom"; }
    /// The model choices before "Custom…": "default", then the last listing's ids (without
    /// "default"); with no listing, the preset's suggestion and the stored model.
    std::vector<std::string> resolvedLocalModels() const;
    /// "Default" for "default", the id itself otherwise.
    static std::string modelDisplayName(const std::string& id);

    void chooseProvider(const std::string& raw);
    /// Stores the preset with its endpoint and first default model.
    void choosePreset(LocalLLMPreset preset);
    void chooseModel(const std::string& id);
    void setCustomModelName(const std::string& name);
    /// Stores the endpoint when the rule accepts it; otherwise stores nothing and answers why.
    AIEndpointRule::Check commitEndpoint(const std::string& text);
    /// The user agreed to send text unencrypted to the check's host: remembered for that host,
    /// and the endpoint is stored.
    void confirmUnencrypted(const AIEndpointRule::Check& check);
    std::vector<std::string> unencryptedHosts() const;

    /// Starts one listing of the stored endpoint.
    void fetchLocalModels();

private:
    void apply(int generation, const std::string& endpoint, AIModelListingAnswer answer);
    void changed() const {
        if (onListingChanged_) onListingChanged_();
    }

    AIServiceManager& manager_;
    core::SettingsStore& settings_;
    AIModelListing& listingPort_;
    Listing listing_;
    std::function<void()> onListingChanged_;
    // Answers arriving after the form is gone find this empty.
    std::shared_ptr<AIProviderForm*> self_ = std::make_shared<AIProviderForm*>(this);
};

}  // namespace app
