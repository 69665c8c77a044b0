/*
 * Passes the form's provider, preset, endpoint and model choices to the manager and runs model
 * listings against the stored endpoint. Getters ask the manager each time, so no copy of a setting
 * here can go stale. A listing leaves through fetchLocalModels and returns through apply, which
 * checks it before touching the shared listing state. A check from commitEndpoint that needs the
 * user's consent comes back through confirmUnencrypted, which stores the same endpoint.
 */
#include "QuorinAction/UI/Preferences/Controllers/Pages/AIProviderForm.hpp"

#include <algorithm>

#include "Core/Log.hpp"
#include "Core/System/Localization.hpp"
#include "QuorinAction/AI/AIProvider.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/Settings/AppSettingKeys.hpp"

namespace app {

AIProviderForm::AIProviderForm(AIServiceManager& manager, core::SettingsStore& settings, AIModelListing& listing)
    : manager_(manager), settings_(settings), listingPort_(listing) {}

bool AIProviderForm::isAIEnabled() const { return manager_.isAIEnabled(); }

std::vector<AIProviderForm::ProviderChoice> AIProviderForm::availableProviders() const {
    std::vector<ProviderChoice> choices;
    for (const auto type : supportedAIProviderTypes()) {
        if (type == AIProviderType::apple) choices.push_back({core::L("Apple"), "apple"});
        if (type == AIProviderType::local) choices.push_back({core::L("Local"), "local"});
    }
    return choices;
}

std::string AIProviderForm::activeProviderRaw() const { return manager_.activeProviderRaw(); }

bool AIProviderForm::showsLocalServer() const { return manager_.activeProviderType() == AIProviderType::local; }

LocalLLMPreset AIProviderForm::preset() const { return manager_.localPreset(); }

std::string AIProviderForm::endpoint() const { return manager_.localURL(); }

std::string AIProviderForm::model() const { return manager_.localModel(); }

std::string AIProviderForm::customModelName() const { return manager_.localCustomModel(); }

std::vector<std::string> AIProviderForm::resolvedLocalModels() const {
    std::vector<std::string> models{"default"};
    if (!listing_.fetchedModels.empty()) {
        for (const auto& id : listing_.fetchedModels) {
            // "default" already heads the list, so a server that reports a model of that name does
            // not show it twice.
            if (id != "default") models.push_back(id);
        }
        return models;
    }
    // Also reached after a failed or empty listing, as both leave fetchedModels empty. With
    // suggestion "a" and stored model "b" the result is "default", "a", "b"; if both are "a", it
    // appears once.
    if (const auto suggested = primaryModel(preset()); suggested != "default") models.push_back(suggested);
    const auto stored = model();
    if (!stored.empty() && stored != "custom" && std::find(models.begin(), models.end(), stored) == models.end()) {
        models.push_back(stored);
    }
    return models;
}

std::string AIProviderForm::modelDisplayName(const std::string& id) { return id == "default" ? core::L("Default") : id; }

void AIProviderForm::chooseProvider(const std::string& raw) { manager_.setActiveProviderRaw(raw); }

void AIProviderForm::choosePreset(LocalLLMPreset preset) { manager_.setLocalPreset(preset); }

void AIProviderForm::chooseModel(const std::string& id) { manager_.setLocalModel(id); }

void AIProviderForm::setCustomModelName(const std::string& name) { manager_.setLocalCustomModel(name); }

std::vector<std::string> AIProviderForm::unencryptedHosts() const {
    return settings_.get(AppSettingKeys::aiUnencryptedHosts());
}

AIEndpointRule::Check AIProviderForm::commitEndpoint(const std::string& text) {
    auto check = AIEndpointRule::check(text, unencryptedHosts());
    // The comparison takes the endpoint from the check, not the typed text, so committing an
    // unchanged endpoint writes nothing.
    if (check.verdict == AIEndpointRule::Verdict::accepted && check.endpoint != endpoint()) {
        manager_.setLocalURL(check.endpoint);
    }
    return check;
}

void AIProviderForm::confirmUnencrypted(const AIEndpointRule::Check& check) {
    if (check.verdict == AIEndpointRule::Verdict::refused || check.host.empty()) return;
    auto hosts = unencryptedHosts();
    // A host is remembered once, however often the user confirms it.
    if (std::find(hosts.begin(), hosts.end(), check.host) == hosts.end()) {
        hosts.push_back(check.host);
        settings_.set(AppSettingKeys::aiUnencryptedHosts(), hosts);
        core::Log::ai().info("AI endpoint host allowed without encryption");
    }
    if (check.endpoint != endpoint()) manager_.setLocalURL(check.endpoint);
}

void AIProviderForm::fetchLocalModels() {
    // Two quick requests get generations 1 and 2; the answer to 1 then fails the comparison in
    // apply and is dropped, whichever arrives first.
    const int generation = ++listing_.generation;
    const auto asked = endpoint();
    listing_.isFetching = true;
    listing_.error.reset();
    // Announced before the request goes out, so an answer given within the list call still comes
    // after the busy state.
    changed();
    std::weak_ptr<AIProviderForm*> weak = self_;
    listingPort_.list(asked, [weak, generation, asked](AIModelListingAnswer answer) {
        if (const auto self = weak.lock()) (*self)->apply(generation, asked, std::move(answer));
    });
}

void AIProviderForm::apply(int generation, const std::string& asked, AIModelListingAnswer answer) {
    // A newer listing owns the state, busy flag included.
    if (generation != listing_.generation) return;
    // Cleared before the endpoint is compared, so an answer for an old endpoint still ends the
    // busy state.
    listing_.isFetching = false;
    // The endpoint changed while this one ran: its models are another server's.
    if (asked != endpoint()) {
        changed();
        return;
    }
    if (answer.error) {
        core::Log::ai().info("Model listing failed: {}", core::pub(*answer.error));
        listing_.error = answer.error;
        // With the old ids gone, resolvedLocalModels falls back to the suggestion and the stored
        // model.
        listing_.fetchedModels.clear();
    } else {
        core::Log::ai().info("Model listing: {} model(s)", core::pub(answer.models.size()));
        listing_.fetchedModels = std::move(answer.models);
        const auto stored = model();
        const auto& models = listing_.fetchedModels;
        // Moves the stored model to one the server offers: stored "a" with an answer of "b", "c"
        // becomes "b", and so does an empty stored model. "default" and "custom" are choices of
        // the form, not server ids, so they stay, and an empty answer changes nothing.
        if (!models.empty() && stored != "default" && stored != "custom" &&
            std::find(models.begin(), models.end(), stored) == models.end()) {
            manager_.setLocalModel(models.front());
        }
    }
    changed();
}

}  // namespace app
