#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Core/Actions/CustomAction.hpp"
#include "Core/Actions/ResultDeliveryPreference.hpp"
#include "Core/System/Workers.hpp"
#include "QuorinAction/UI/Preferences/Controllers/Pages/AICustomActionService.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsPage.hpp"

namespace app {

class AIServiceManager;

/// The "Create with AI" card's state: the request, the generation on a worker, the review of
/// what the model designed and adding it as a custom action. Code a model wrote becomes runnable
/// only through `add` (the card's explicit click); a shell script needs a second confirmation
/// first, and a URL action only opens http and https addresses. Main thread.
class AICustomActionBuilder final {
public:
    struct Generating {
        std::string prompt;
        bool operator==(const Generating&) const = default;
    };
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Reviewing {
        bool operator==(const Reviewing&) const = default;
    };
    using Phase = std::variant<Generating, Failed, Idle, Reviewing>;

    struct Suggestion {
        const char* label;
        const char* prompt;
    };
    static const std::array<Suggestion, 2>& suggestions();

    /// What the builder reads and changes; everything outlives it.
    struct Ports {
        AIServiceManager& ai;
        AICustomActionService::SyntaxCheck syntaxCheck;
        std::function<std::shared_ptr<const core::CustomActionServices>()> customActionServices;
        /// Stores the custom action and puts it in the catalogue.
        std::function<void(const core::CustomAction&)> save;
        std::function<void(const std::string& actionID, std::optional<core::ResultDeliveryPreference>)>
            setDeliveryPreference;
        /// Whether an action of the catalogue has this id.
        std::function<bool(std::string_view id)> isTaken;
        /// None: `core::makeUUID`.
        std::function<std::string()> uuid = {};
        /// None: a thread per generation.
        std::shared_ptr<core::Workers::Launcher> launcher = nullptr;
    };

    enum class AddOutcome { added, awaitingShellConfirmation, refused };

    explicit AICustomActionBuilder(Ports ports);

    /// Runs after every change of the state below.
    void setOnChanged(std::function<void()> handler) { onChanged_ = std::move(handler); }

    const Phase& phase() const { return phase_; }
    bool isAIEnabled() const;

    const std::string& promptInput() const { return promptInput_; }
    void setPromptInput(std::string text);
    /// The request is not blank.
    bool canGenerate() const;
    /// Generates the trimmed request; a blank one does nothing. An earlier generation is
    /// cancelled and its answer dropped.
    void startGeneration();
    /// The suggestion's prompt becomes the request, and is generated.
    void useSuggestion(std::size_t index);
    /// Back to the request, which stays; an answer still on its way is dropped.
    void cancelGeneration();
    /// From the review or the error back to the request, which stays.
    void discard();

    const AICustomActionSynthesis& synthesis() const { return synthesis_; }
    /// Why the reviewed JavaScript does not parse, none when it does (or is not JavaScript).
    const std::optional<JavaScriptSyntaxIssue>& syntaxIssue() const { return syntaxIssue_; }
    void setTitle(std::string title);
    void setDelivery(AIActionDeliveryMode delivery);
    bool isEditingCode() const { return isEditingCode_; }
    const std::string& codeDraft() const { return codeDraft_; }
    void setCodeDraft(std::string code);
    /// "Edit Code" starts from the reviewed code; "Done" takes the draft into it (and checks it
    /// again).
    void toggleCodeEditing();

    /// Why the reviewed action cannot be added (a URL other than http or https), none when it can.
    std::optional<std::string> addRefusal() const;
    /// The explicit click on "Add Action": saves the action, or waits for the shell script's
    /// confirmation, or refuses.
    AddOutcome add();
    bool isAwaitingShellConfirmation() const { return awaitingShellConfirmation_; }
    void confirmShellScript();
    void cancelShellScript();

    bool showsSuccessBadge() const { return showsSuccessBadge_; }
    void hideSuccessBadge();

    /// The action "Add Action" saves under `id`, the script being the draft while it is edited.
    core::CustomAction actionToSave(std::string id) const;

    /// The kind badge: "URL", "Shell", "Snippet", "JavaScript".
    static std::string engineLabel(std::string_view kind);
    /// The code section's caption.
    static std::string codeCaption(std::string_view kind);
    /// The path "Enable in AI Settings" shows: cut back to the AI page when it is on the path,
    /// else with it added.
    static SettingsPath pathToAISettings(const SettingsPath& path);
    /// Only http and https addresses are opened by an action a model wrote.
    static bool isWebAddressTemplate(std::string_view urlTemplate);

private:
    using Outcome = std::variant<AICustomActionService::Generated, std::string>;
    void deliver(const std::string& prompt, Outcome outcome);
    void save();
    void changed() const {
        if (onChanged_) onChanged_();
    }

    Ports ports_;
    Phase phase_ = Idle{};
    std::string promptInput_;
    AICustomActionSynthesis synthesis_;
    std::optional<JavaScriptSyntaxIssue> syntaxIssue_;
    bool isEditingCode_ = false;
    std::string codeDraft_;
    bool showsSuccessBadge_ = false;
    bool awaitingShellConfirmation_ = false;
    std::optional<core::Workers::RunID> generation_;
    std::function<void()> onChanged_;
    core::Workers workers_;
};

}  // namespace app
