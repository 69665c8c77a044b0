/*
 * Takes an AI-designed action from the typed request to a saved custom action, as a state machine
 * held in phase_. startGeneration enters Generating and hands the sending to a worker; deliver
 * brings the answer back and moves to Reviewing or Failed. During the review the setters edit
 * synthesis_ and codeDraft_, then add checks the action and ends in save, for shell scripts by way
 * of confirmShellScript. Both the address check and the save build the action through
 * actionToSave, so they judge the same values.
 */
#include "QuorinAction/UI/Preferences/Controllers/Pages/AICustomActionBuilder.hpp"

#include <algorithm>

#include "Core/System/Localization.hpp"
#include "Core/System/Overloaded.hpp"
#include "Core/System/Task.hpp"
#include "Core/System/Text.hpp"
#include "Core/System/UUID.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/UI/Preferences/Model/NewCustomActionForm.hpp"

namespace app {

const std::array<AICustomActionBuilder::Suggestion, 2>& AICustomActionBuilder::suggestions() {
    static const std::array<Suggestion, 2> chips{{
        {"Format JSON", "Format and pretty-print JSON"},
        {"Extract URLs", "Extract all URLs from text"},
    }};
    return chips;
}

// ports_ is declared before workers_, so it is already filled when the launcher is read from it;
// the parameter has been moved from by then.
AICustomActionBuilder::AICustomActionBuilder(Ports ports)
    : ports_(std::move(ports)), workers_("AI action builder", ports_.launcher) {}

bool AICustomActionBuilder::isAIEnabled() const { return ports_.ai.isAIEnabled(); }

void AICustomActionBuilder::setPromptInput(std::string text) {
    if (text == promptInput_) return;
    promptInput_ = std::move(text);
    changed();
}

bool AICustomActionBuilder::canGenerate() const { return !core::text::isBlank(promptInput_); }

void AICustomActionBuilder::startGeneration() {
    const auto prompt = core::text::trim(promptInput_);
    if (prompt.empty()) return;
    // The phase carries the trimmed prompt because deliver later compares against exactly this
    // value.
    phase_ = Generating{prompt};
    if (generation_) workers_.cancel(*generation_);
    generation_.reset();
    // Prepared here and not in the worker, since this reads the AI manager. A refusal, such as AI
    // being switched off, becomes Failed at once and no worker starts.
    AICustomActionService::Request request;
    try {
        request = AICustomActionService::prepare(ports_.ai, prompt);
    } catch (const std::exception& error) {
        phase_ = Failed{error.what()};
        changed();
        return;
    }
    changed();
    // The worker gets its own copies of the request and the check, so it touches no member of the
    // builder.
    auto check = ports_.syntaxCheck;
    generation_ = workers_.start<Outcome>(
        "AI action",
        [request = std::move(request), check = std::move(check)]() -> Outcome {
            try {
                return AICustomActionService::send(request, check);
            } catch (const core::CancellationError&) {
                // Rethrown so that a cancelled run is not turned into an error message for the
                // card.
                throw;
            } catch (const std::exception& error) {
                return std::string(error.what());
            }
        },
        [this, prompt](Outcome outcome) { deliver(prompt, std::move(outcome)); });
}

// The comparison covers state and prompt together: with "a" sent and then "b", the phase is
// Generating{"b"}, so a late answer for "a" changes nothing. After cancelGeneration the phase is
// Idle, which drops the answer too.
void AICustomActionBuilder::deliver(const std::string& prompt, Outcome outcome) {
    // An answer for a request no longer on screen is dropped.
    if (phase_ != Phase{Generating{prompt}}) return;
    std::visit(core::Overloaded{
                   [&](AICustomActionService::Generated& generated) {
                       synthesis_ = std::move(generated.synthesis);
                       syntaxIssue_ = std::move(generated.syntaxIssue);
                       // The draft is refilled as well, because actionToSave reads it instead of
                       // scriptCode while isEditingCode_ is set.
                       codeDraft_ = synthesis_.scriptCode;
                       awaitingShellConfirmation_ = false;
                       phase_ = Reviewing{};
                   },
                   [&](std::string& message) { phase_ = Failed{std::move(message)}; },
               },
               outcome);
    changed();
}

void AICustomActionBuilder::useSuggestion(std::size_t index) {
    if (index >= suggestions().size()) return;
    // No changed() here: startGeneration reports the new prompt together with the new phase.
    promptInput_ = suggestions()[index].prompt;
    startGeneration();
}

void AICustomActionBuilder::cancelGeneration() {
    if (generation_) workers_.cancel(*generation_);
    generation_.reset();
    phase_ = Idle{};
    changed();
}

void AICustomActionBuilder::discard() {
    awaitingShellConfirmation_ = false;
    phase_ = Idle{};
    changed();
}

void AICustomActionBuilder::setTitle(std::string title) {
    if (title == synthesis_.title) return;
    synthesis_.title = std::move(title);
    changed();
}

void AICustomActionBuilder::setDelivery(AIActionDeliveryMode delivery) {
    if (delivery == synthesis_.delivery) return;
    synthesis_.delivery = delivery;
    changed();
}

void AICustomActionBuilder::setCodeDraft(std::string code) {
    if (code == codeDraft_) return;
    codeDraft_ = std::move(code);
    // The mark belongs to the text it was found in; "Done" checks the new one.
    syntaxIssue_.reset();
    changed();
}

void AICustomActionBuilder::toggleCodeEditing() {
    if (isEditingCode_) {
        // The draft becomes the reviewed code first, and the check then runs on that stored text.
        // Only non-empty JavaScript is checked; other kinds end with no issue.
        synthesis_.scriptCode = codeDraft_;
        syntaxIssue_.reset();
        if (synthesis_.kind == "javascript" && !synthesis_.scriptCode.empty() && ports_.syntaxCheck) {
            syntaxIssue_ = ports_.syntaxCheck(synthesis_.scriptCode);
        }
    } else {
        codeDraft_ = synthesis_.scriptCode;
    }
    isEditingCode_ = !isEditingCode_;
    changed();
}

bool AICustomActionBuilder::isWebAddressTemplate(std::string_view urlTemplate) {
    const auto lowered = core::text::lowercasedRoot(core::text::trim(urlTemplate));
    return lowered.starts_with("http://") || lowered.starts_with("https://");
}

std::optional<std::string> AICustomActionBuilder::addRefusal() const {
    if (synthesis_.kind != "url") return std::nullopt;
    // Built the way save builds it, under a throwaway id, so the address tested is the one that
    // would be stored, even when the script stands in for a missing url.
    const auto action = actionToSave("custom.check");
    const auto* open = std::get_if<core::CustomActionType::OpenURL>(&action.type().value);
    if (open && isWebAddressTemplate(open->urlTemplate)) return std::nullopt;
    return core::L("Only web addresses starting with http:// or https:// can be added.");
}

AICustomActionBuilder::AddOutcome AICustomActionBuilder::add() {
    if (!std::holds_alternative<Reviewing>(phase_) || addRefusal()) return AddOutcome::refused;
    if (synthesis_.kind == "shell") {
        // The first click only raises the flag. Calling add again gives the same outcome and saves
        // nothing; confirmShellScript is the way on.
        if (!awaitingShellConfirmation_) {
            awaitingShellConfirmation_ = true;
            changed();
        }
        return AddOutcome::awaitingShellConfirmation;
    }
    save();
    return AddOutcome::added;
}

void AICustomActionBuilder::confirmShellScript() {
    // Needs the raised flag and the review phase, so a confirmation that arrives after discard
    // saves nothing.
    if (!awaitingShellConfirmation_ || !std::holds_alternative<Reviewing>(phase_)) return;
    awaitingShellConfirmation_ = false;
    save();
}

void AICustomActionBuilder::cancelShellScript() {
    if (!awaitingShellConfirmation_) return;
    awaitingShellConfirmation_ = false;
    changed();
}

void AICustomActionBuilder::save() {
    const auto uuid = ports_.uuid ? ports_.uuid : std::function<std::string()>(&core::makeUUID);
    const auto id = NewCustomActionForm::newActionID(uuid, ports_.isTaken);
    ports_.save(actionToSave(id));
    std::optional<core::ResultDeliveryPreference> preference;
    switch (synthesis_.delivery) {
    // Replace leaves the preference empty; for scripts, actionToSave passes it on as the replaces
    // flag.
    case AIActionDeliveryMode::replace: break;
    case AIActionDeliveryMode::copy: preference = core::ResultDeliveryPreference::copy; break;
    case AIActionDeliveryMode::preview: preference = core::ResultDeliveryPreference::preview; break;
    }
    if (ports_.setDeliveryPreference) ports_.setDeliveryPreference(id, preference);
    phase_ = Idle{};
    promptInput_.clear();
    showsSuccessBadge_ = true;
    changed();
}

void AICustomActionBuilder::hideSuccessBadge() {
    if (!showsSuccessBadge_) return;
    showsSuccessBadge_ = false;
    changed();
}

core::CustomAction AICustomActionBuilder::actionToSave(std::string id) const {
    const auto& script = isEditingCode_ ? codeDraft_ : synthesis_.scriptCode;
    auto title = core::text::trim(synthesis_.title);
    if (title.empty()) title = AICustomActionService::fallbackTitle;
    const auto icon =
        core::text::isBlank(synthesis_.iconSymbol) ? std::string(AICustomActionService::fallbackIcon) : synthesis_.iconSymbol;
    const bool replaces = synthesis_.delivery == AIActionDeliveryMode::replace;
    auto type = [&] {
        // A url from the model wins over the script. Without one the script text is the address,
        // and only then does an edited draft change it.
        if (synthesis_.kind == "url") return core::CustomActionType::openURL(synthesis_.urlTemplate.value_or(script));
        if (synthesis_.kind == "textsnippet" || synthesis_.kind == "snippet") return core::CustomActionType::textSnippet(script);
        if (synthesis_.kind == "shell") return core::CustomActionType::shellScript(script, replaces);
        // Any kind not matched above is saved as JavaScript, the same fallback engineLabel uses;
        // only this type takes isAsync.
        return core::CustomActionType::javaScript(script, synthesis_.isAsync, replaces);
    }();
    return core::CustomAction(ports_.customActionServices ? ports_.customActionServices() : nullptr, std::move(id),
                              std::move(title), icon, std::move(type));
}

std::string AICustomActionBuilder::engineLabel(std::string_view kind) {
    if (kind == "url") return "URL";
    if (kind == "shell") return "Shell";
    if (kind == "textsnippet") return "Snippet";
    return "JavaScript";
}

std::string AICustomActionBuilder::codeCaption(std::string_view kind) {
    return kind == "shell" ? core::L("SHELL SCRIPT") : core::L("JAVASCRIPT (JSC)");
}

SettingsPath AICustomActionBuilder::pathToAISettings(const SettingsPath& path) {
    // std::next keeps the AI page itself: a path of A, AI, B is cut to A, AI, while A alone
    // becomes A, AI.
    const auto ai = std::find(path.begin(), path.end(), SettingsPage::ai());
    if (ai != path.end()) return SettingsPath(path.begin(), std::next(ai));
    auto longer = path;
    longer.push_back(SettingsPage::ai());
    return longer;
}

}  // namespace app
