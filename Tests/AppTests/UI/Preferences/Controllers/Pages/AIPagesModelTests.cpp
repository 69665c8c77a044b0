// The AI pages' logic without a display: the endpoint rule, the provider form's model listing
// (stale answers, the busy flag, the stored model), the AI actions list and the two preset pages.
#include <gtest/gtest.h>

#include <algorithm>

#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/AI/AIModelListing.hpp"
#include "QuorinAction/AI/AIProvider.hpp"
#include "QuorinAction/AI/AIServiceManager.hpp"
#include "QuorinAction/Settings/AppSettingKeys.hpp"
#include "QuorinAction/UI/Preferences/Controllers/Pages/AIPresetEditor.hpp"
#include "QuorinAction/UI/Preferences/Controllers/Pages/AIProviderForm.hpp"
#include "QuorinAction/UI/Preferences/Model/AIEndpointRule.hpp"
#include "Support/LoopbackHTTPServer.hpp"

namespace {

using app::AIEndpointRule;
using app::AIModelListingAnswer;
using app::AIProviderForm;
using app::AIServiceManager;
using app::LocalLLMPreset;
using Ids = std::vector<std::string>;
using Verdict = AIEndpointRule::Verdict;

/// Listings that answer when the test says, in any order.
class FakeListing final : public app::AIModelListing {
public:
    // A request is kept here unanswered until the test picks it by index. That lets a test finish
    // a newer request before an older one, the order in which stale answers show up.
    struct Call {
        std::string baseURL;
        Done done;
    };
    void list(const std::string& baseURL, Done done) override { calls.push_back({baseURL, std::move(done)}); }
    // The callback runs inside this call, on the caller's stack, so the form's state can be
    // checked on the next line. The entry stays in the vector afterwards: indices keep their
    // meaning and calls.size() keeps counting requests. A request never made throws from at()
    // instead of reading past the end.
    void answer(std::size_t index, AIModelListingAnswer answer) { calls.at(index).done(std::move(answer)); }
    std::vector<Call> calls;
};

AIModelListingAnswer models(Ids ids) { return {std::move(ids), std::nullopt}; }
// The text comes from AIError itself, while the listing test compares it with the literal
// sentence, so a changed wording shows up there.
AIModelListingAnswer failure() { return {{}, app::AIError::invalidResponse().description()}; }

Ids idsOf(const std::vector<app::AIActionPreset>& presets) {
    Ids ids;
    for (const auto& preset : presets) ids.push_back(preset.id);
    return ids;
}

// Member order matters. The queue comes first, so it exists before the manager and the form and
// outlives them. The form is built from the manager, the store and the listing, and so must follow
// them. The subscription comes last and is destroyed first, before the counter and the manager its
// callback reads. GoogleTest builds a new fixture for each test, so settings and counters never
// carry over.
class AIPagesModelTest : public testing::Test {
protected:
    core::ScopedMainQueue mainQueue;
    core::DefaultSettingsStore store{std::make_shared<core::InMemorySettingsBackend>()};
    AIServiceManager manager{store};
    FakeListing listing;
    AIProviderForm form{manager, store, listing};
    int listingChanges = 0;
    int presetWrites = 0;
    // The signal is reached through the class, not through one manager, so the sender is compared
    // to count this fixture's manager alone.
    core::Subscription written = AIServiceManager::presetsDidChange().subscribe([this](const void* sender) {
        if (sender == &manager) ++presetWrites;
    });

    void SetUp() override {
        form.setOnListingChanged([this] { ++listingChanges; });
    }
};

TEST(AIEndpointRuleTest, LoopbackAndHttpsAreStoredRemotePlainHttpAsksAndTheRestIsRefused) {
    const struct {
        const char* name;
        const char* text;
        Verdict verdict;
        const char* host;
    } cases[] = {
        {"loopback address", "http://127.0.0.1:1234/v1", Verdict::accepted, "127.0.0.1"},
        {"any 127 address", "http://127.1.2.3:8080", Verdict::accepted, "127.1.2.3"},
        {"localhost, upper case", "http://LocalHost:11434/v1", Verdict::accepted, "localhost"},
        {"IPv6 loopback", "http://[::1]:1234/v1", Verdict::accepted, "::1"},
        {"white space around", "  http://localhost:1337/v1\t", Verdict::accepted, "localhost"},
        {"https anywhere", "https://models.example.com/v1", Verdict::accepted, "models.example.com"},
        {"plain http to the network", "http://192.168.1.20:1234/v1", Verdict::needsConfirmation, "192.168.1.20"},
        {"a name that only starts like loopback", "http://127.0.0.1.evil.example/v1", Verdict::needsConfirmation,
         "127.0.0.1.evil.example"},
        {"localhost as a subdomain of another host", "http://localhost.example.com/v1", Verdict::needsConfirmation,
         "localhost.example.com"},
        {"other scheme", "ftp://x", Verdict::refused, ""},
        {"no scheme", "127.0.0.1:1234/v1", Verdict::refused, ""},
        {"no host", "http:///v1", Verdict::refused, ""},
        {"empty", "", Verdict::refused, ""},
        {"spaces inside", "http://local host/v1", Verdict::refused, ""},
    };
    // The second argument is the list of hosts the user has already agreed to, empty here so that
    // nothing but the address decides. The expected host is normalised: LocalHost becomes
    // localhost, and [::1] loses its brackets. The loopback test must look at the whole host, not
    // its beginning, or 127.0.0.1.evil.example would pass as local.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto check = AIEndpointRule::check(c.text, {});
        EXPECT_EQ(check.verdict, c.verdict);
        EXPECT_EQ(check.host, c.host);
        // A message is present exactly when the endpoint is not accepted, so both a refusal and a
        // question give the page something to show.
        EXPECT_EQ(check.message.empty(), c.verdict == Verdict::accepted);
    }
    const auto remote = AIEndpointRule::check("http://192.168.1.20:1234/v1", {});
    EXPECT_NE(remote.message.find("192.168.1.20"), std::string::npos);
    EXPECT_NE(remote.message.find("unencrypted"), std::string::npos);
    // The allowed entry is a bare host, so port 9000 is accepted although the question above was
    // about port 1234.
    EXPECT_EQ(AIEndpointRule::check("http://192.168.1.20:9000", {"192.168.1.20"}).verdict, Verdict::accepted);
}

TEST_F(AIPagesModelTest, EndpointsAreStoredOnlyWhenTheRuleAllowsAndAConfirmedHostIsRemembered) {
    // Read rather than written out, so this check does not depend on what the default address is.
    const auto before = manager.localURL();
    EXPECT_EQ(form.commitEndpoint("ftp://x").verdict, Verdict::refused);
    EXPECT_EQ(manager.localURL(), before) << "a refused endpoint is never stored";

    // The spaces around the address are dropped before it is stored, not just ignored by the
    // check.
    EXPECT_EQ(form.commitEndpoint(" http://localhost:8080/v1 ").verdict, Verdict::accepted);
    EXPECT_EQ(manager.localURL(), "http://localhost:8080/v1");

    // The result of the check is also the ticket for the next step: confirmUnencrypted takes it
    // back, stores its address and remembers its host. Until then the previous endpoint stays in
    // force.
    const auto remote = form.commitEndpoint("http://gpu-box.lan:1234/v1");
    ASSERT_EQ(remote.verdict, Verdict::needsConfirmation);
    EXPECT_EQ(manager.localURL(), "http://localhost:8080/v1") << "not before the user agrees";
    form.confirmUnencrypted(remote);
    EXPECT_EQ(manager.localURL(), "http://gpu-box.lan:1234/v1");
    EXPECT_EQ(store.get(app::AppSettingKeys::aiUnencryptedHosts()), Ids{"gpu-box.lan"});

    // Once per host: another port or path on it asks nothing; another host asks again.
    EXPECT_EQ(form.commitEndpoint("http://GPU-BOX.lan:8000/v1").verdict, Verdict::accepted);
    // The host is compared without regard to case, so GPU-BOX.lan matches the remembered
    // gpu-box.lan, but the address is stored as it was typed.
    EXPECT_EQ(manager.localURL(), "http://GPU-BOX.lan:8000/v1");
    EXPECT_EQ(form.commitEndpoint("http://other.lan/v1").verdict, Verdict::needsConfirmation);
    // A refused check passed in as if confirmed must add nothing to the list. other.lan is missing
    // from it too, because it was asked about and never confirmed.
    form.confirmUnencrypted(AIEndpointRule::check("ftp://x", {}));
    EXPECT_EQ(store.get(app::AppSettingKeys::aiUnencryptedHosts()), Ids{"gpu-box.lan"});
}

TEST_F(AIPagesModelTest, ChoosingAPresetSetsItsEndpointAndModelAndListsNothing) {
    const struct {
        LocalLLMPreset preset;
        const char* endpoint;
        const char* model;
    } cases[] = {
        {LocalLLMPreset::ollama, "http://127.0.0.1:11434/v1", "llama3.2"},
        {LocalLLMPreset::jan, "http://127.0.0.1:1337/v1", "default"},
        {LocalLLMPreset::llamacpp, "http://127.0.0.1:8080/v1", "default"},
        {LocalLLMPreset::lmstudio, "http://127.0.0.1:1234/v1", "default"},
    };
    // The rows share one form, so each choice has to replace both the endpoint and the model left
    // by the row before. After ollama, for example, llama3.2 must give way to default.
    for (const auto& c : cases) {
        SCOPED_TRACE(app::displayName(c.preset));
        form.choosePreset(c.preset);
        EXPECT_EQ(form.preset(), c.preset);
        EXPECT_EQ(form.endpoint(), c.endpoint);
        EXPECT_EQ(form.model(), c.model);
    }
    EXPECT_TRUE(listing.calls.empty()) << "the list is asked for only by the user";
    // The generation counts listings started, so zero shows that none of the four choices began
    // one.
    EXPECT_EQ(form.listing().generation, 0);
}

TEST_F(AIPagesModelTest, OnlyTheNewestListingAppliesAndTheBusyFlagAlwaysEnds) {
    // Each fetch raises the generation by one, and its answer is held against the number it
    // started with. Two fetches give generation 2, so call 0 belongs to generation 1 and is out of
    // date before it answers.
    form.fetchLocalModels();
    form.fetchLocalModels();
    ASSERT_EQ(listing.calls.size(), 2u);
    EXPECT_TRUE(form.listing().isFetching);
    EXPECT_EQ(form.listing().generation, 2);

    listing.answer(0, models({"old"}));
    EXPECT_TRUE(form.listing().fetchedModels.empty()) << "an older generation changes nothing";
    // A stale answer must leave the flag alone as well as the models; otherwise the page would
    // look idle while call 1 is still open.
    EXPECT_TRUE(form.listing().isFetching) << "the newer listing still runs";
    listing.answer(1, models({"a", "b"}));
    EXPECT_EQ(form.listing().fetchedModels, (Ids{"a", "b"}));
    EXPECT_FALSE(form.listing().isFetching);

    // The endpoint changed while the newest listing ran: its answer is another server's.
    form.fetchLocalModels();
    // Call 2 is still the newest generation, so the number alone would let its answer in. What
    // rules it out is the address: it was asked of port 1234 and the form now points at port 9.
    // The models are dropped, yet the flag has to be cleared, since no later answer would come to
    // do it.
    ASSERT_TRUE(form.commitEndpoint("http://127.0.0.1:9/v1").verdict == Verdict::accepted);
    listing.answer(2, models({"elsewhere"}));
    EXPECT_EQ(form.listing().fetchedModels, (Ids{"a", "b"}));
    EXPECT_FALSE(form.listing().isFetching) << "the refresh button comes back";
    // The request carries the address in force when it began. Nothing had set one by then, so this
    // is also the manager's default.
    EXPECT_EQ(listing.calls[2].baseURL, "http://127.0.0.1:1234/v1");

    // A failure: the error text, the listing emptied; the next listing clears the error at once.
    form.fetchLocalModels();
    // Call 3 was made after the change to port 9, so its address matches and the failure applies.
    // It removes the models a and b, which the dropped answer had left standing.
    listing.answer(3, failure());
    EXPECT_EQ(form.listing().error, "The AI provider returned an empty or unreadable response.");
    EXPECT_TRUE(form.listing().fetchedModels.empty());
    EXPECT_FALSE(form.listing().isFetching);
    // This listing is left unanswered on purpose: the old error has to go when a listing starts,
    // not when its answer arrives.
    form.fetchLocalModels();
    EXPECT_FALSE(form.listing().error.has_value());
}

TEST_F(AIPagesModelTest, AListingReplacesTheStoredModelUnlessItIsDefaultCustomOrListed) {
    const struct {
        const char* name;
        const char* stored;
        Ids listed;
        const char* expected;
    } cases[] = {
        {"missing from the list", "gone", {"m1", "m2"}, "m1"},
        {"listed", "m2", {"m1", "m2"}, "m2"},
        {"default", "default", {"m1"}, "default"},
        {"custom", "custom", {"m1"}, "custom"},
        {"an empty list", "gone", {}, "gone"},
    };
    // The first listed model takes the place of a stored one the server does not offer: gone with
    // m1 and m2 becomes m1. The values default and custom are choices of the form rather than
    // names from a server, so their absence from the list means nothing. An empty list has no
    // first entry, and the stored name stays.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager.setLocalModel(c.stored);
        form.fetchLocalModels();
        // The fake collects the calls of the earlier rows too, so the newest one is the last, not
        // index 0.
        listing.answer(listing.calls.size() - 1, models(c.listed));
        EXPECT_EQ(manager.localModel(), c.expected);
    }
}

TEST_F(AIPagesModelTest, ModelChoicesComeFromTheListingElseFromTheSuggestions) {
    form.choosePreset(LocalLLMPreset::lmstudio);
    // With no listing yet, the choices are the preset's suggestions, and a stored model not among
    // them is appended so that the current choice can be shown.
    manager.setLocalModel("my-model");
    EXPECT_EQ(form.resolvedLocalModels(), (Ids{"default", "qwen2.5-coder-7b-instruct", "my-model"}));
    // custom is not appended, because it stands for a name typed by the user. It makes the form
    // show the field for that name instead.
    manager.setLocalModel("custom");
    EXPECT_EQ(form.resolvedLocalModels(), (Ids{"default", "qwen2.5-coder-7b-instruct"}));
    EXPECT_TRUE(form.showsCustomModelName());

    // Storing default first keeps the expected list to what the server sent, with no extra stored
    // name at its end.
    manager.setLocalModel("default");
    form.fetchLocalModels();
    // default arrives in second place, and the form moves it to the front instead of showing it
    // twice; x and y keep their order.
    listing.answer(0, models({"x", "default", "y"}));
    EXPECT_EQ(form.resolvedLocalModels(), (Ids{"default", "x", "y"})) << "the server's order, one Default";
    EXPECT_EQ(AIProviderForm::modelDisplayName("default"), "Default");
    EXPECT_EQ(AIProviderForm::modelDisplayName("x"), "x");

    // Only the local server is offered on this platform.
    ASSERT_EQ(form.availableProviders().size(), 1u);
    EXPECT_EQ(form.availableProviders()[0].id, "local");
    EXPECT_EQ(form.availableProviders()[0].title, "Local");
    EXPECT_TRUE(form.showsLocalServer());
}

TEST_F(AIPagesModelTest, TheWorkerListingAsksTheRealServerAndTellsEveryFailureTheSameWay) {
    testsupport::LoopbackHTTPServer server([](const auto& request, auto& connection) {
        if (request.path == "/v1/models") {
            // The ids are sent as zephyr, llama-3 and expected back the other way round, so the
            // worker sorts what the server lists.
            connection.respond(200, "application/json", R"({"data":[{"id":"zephyr"},{"id":"llama-3"}]})");
        } else {
            connection.respond(404, "text/plain", "no");
        }
    });
    app::WorkerModelListing workers;
    std::vector<AIModelListingAnswer> answers;
    workers.list(server.url("/v1"), [&](AIModelListingAnswer answer) { answers.push_back(std::move(answer)); });
    workers.list(server.url("/nothing"), [&](AIModelListingAnswer answer) { answers.push_back(std::move(answer)); });
    // A port nobody listens on any more.
    const auto port = testsupport::LoopbackHTTPServer([](const auto&, auto&) {}).port();
    // The server in the statement above was a temporary and is gone by its end, so its port was in
    // use a moment ago and is closed now. The connection fails without a fixed port number having
    // to be free.
    workers.list("http://127.0.0.1:" + std::to_string(port) + "/v1",
                 [&](AIModelListingAnswer answer) { answers.push_back(std::move(answer)); });
    // Answers are delivered through the main queue, so the wait has to drain it itself; a plain
    // sleep would never see them. It also means the callbacks run on the test's thread, and the
    // vector needs no lock.
    ASSERT_TRUE(testsupport::eventually([&] {
        mainQueue.queue().drain();
        return answers.size() == 3;
    }));
    // The three requests may finish in any order. Sorting by the number of models puts the
    // success, with two, at index 0 and the two failures, with none, behind it.
    std::stable_sort(answers.begin(), answers.end(),
                     [](const auto& a, const auto& b) { return a.models.size() > b.models.size(); });
    EXPECT_EQ(answers[0].models, (Ids{"llama-3", "zephyr"}));
    EXPECT_FALSE(answers[0].error);
    // A 404 and a closed port end in the same sentence, so the order of the two failures does not
    // matter.
    for (const std::size_t i : {std::size_t{1}, std::size_t{2}}) {
        EXPECT_TRUE(answers[i].models.empty());
        EXPECT_EQ(answers[i].error, "The AI provider returned an empty or unreadable response.");
    }
}

TEST_F(AIPagesModelTest, TheActionsListResetsToTheEightDefaultsAndADropInPlaceSavesNothing) {
    // Two added presets and one switched off give the reset three things to undo.
    manager.addCustomPreset("One", "first");
    manager.addCustomPreset("Two", "second");
    // This is a copy: switching it off changes nothing until updatePreset hands it back. The id is
    // asserted because the index relies on the default order.
    auto explain = manager.presets()[3];
    ASSERT_EQ(explain.id, "explain");
    explain.isEnabled = false;
    manager.updatePreset(explain);

    // The setup above has written presets already, so the drops are measured against this count
    // rather than zero.
    const int writes = presetWrites;
    // The gaps before and after its own row.
    manager.movePreset("rewrite", 1);
    manager.movePreset("rewrite", 2);
    EXPECT_EQ(presetWrites, writes) << "a row dropped beside itself moves nothing";
    // The target is a gap between rows, not a row. rewrite stands at index 1, so gaps 1 and 2 both
    // touch it and leave it in place; gap 0 is the first that moves it, and it costs one write.
    manager.movePreset("rewrite", 0);
    EXPECT_EQ(presetWrites, writes + 1);
    EXPECT_EQ(idsOf(manager.presets())[0], "rewrite");

    manager.resetPresetsToDefault();
    const auto presets = manager.presets();
    EXPECT_EQ(idsOf(presets), (Ids{"proofread", "rewrite", "summarize", "explain", "translate", "fix_code",
                                   "make_shorter", "formal_tone"}));
    EXPECT_TRUE(std::all_of(presets.begin(), presets.end(), [](const auto& p) { return p.isEnabled; }));
    // Whole presets are compared here, beyond the ids and switches checked above.
    EXPECT_EQ(presets, AIServiceManager::defaultPresets());
}

TEST_F(AIPagesModelTest, TheEditPageLoadsOnceTrimsSpacesAndTabsAndKeepsThePresetsPlace) {
    const struct {
        const char* name;
        const char* title;
        const char* prompt;
        bool canSave;
    } texts[] = {
        {"plain", "A", "B", true},
        {"spaces and tabs only", " \t ", "B", false},
        {"empty prompt", "A", "", false},
        {"prompt of line breaks", "A", "\n\n", true},
    };
    // canStore trims just spaces and tabs before it asks whether anything is left. A title of
    // space, tab, space is empty, while a prompt of two line breaks still counts as text.
    for (const auto& c : texts) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app::AIPromptTexts::canStore(c.title, c.prompt), c.canSave);
    }

    // Switched off first, so that the end of the test can tell whether saving an edit keeps the
    // switch or turns it back on.
    auto summarize = manager.presets()[2];
    summarize.isEnabled = false;
    manager.updatePreset(summarize);
    app::AIPresetEditor editor(manager, "summarize");
    EXPECT_FALSE(editor.isCustom());
    editor.load();
    EXPECT_EQ(editor.title, "Summarize");
    editor.title = "\t Short version  ";
    editor.prompt = " Sum it up.\n\t";
    // Another writer changes the same preset while the editor is open. The second load must not
    // replace the typing, and the later save must still find the preset by its id.
    auto renamed = manager.presets()[2];
    renamed.title = "Renamed elsewhere";
    manager.updatePreset(renamed);
    editor.load();
    EXPECT_EQ(editor.title, "\t Short version  ") << "loaded once: the typing stays";
    ASSERT_TRUE(editor.save());
    const auto saved = manager.presets()[2];
    EXPECT_EQ(saved.id, "summarize");
    EXPECT_EQ(saved.title, "Short version");
    // Trimming stops at the first character that is neither a space nor a tab. From the end the
    // tab goes and the line break halts it, so any white space before that break would stay too.
    EXPECT_EQ(saved.prompt, "Sum it up.\n") << "spaces and tabs go, the line break stays";
    EXPECT_FALSE(saved.isEnabled);

    // A preset gone meanwhile: Save does nothing and the page stays.
    app::AIPresetEditor orphan(manager, "missing");
    orphan.load();
    EXPECT_FALSE(orphan.hasContent());
    // Both texts are filled in so that an empty field cannot be the reason the save is refused;
    // the missing preset is.
    orphan.title = orphan.prompt = "x";
    EXPECT_FALSE(orphan.save());
}

TEST_F(AIPagesModelTest, ANewPresetComesLastAndACustomOneIsDeletedOnlyAfterTheConfirmation) {
    app::AINewPresetForm adding(manager);
    adding.title = "  ";
    adding.prompt = "Talk like a pirate.";
    EXPECT_FALSE(adding.add());
    adding.title = " Pirate ";
    adding.prompt = "\nTalk like a pirate.\n";
    const auto added = adding.add();
    ASSERT_TRUE(added);
    // rfind with position 0 matches at the very start or not at all, so a result of 0 means the id
    // begins with the prefix.
    EXPECT_EQ(added->id.rfind("custom_", 0), 0u);
    // The prefix custom_ has 7 characters, which leaves 8 for the part that tells presets apart.
    EXPECT_EQ(added->id.size(), 15u);
    const auto presets = manager.presets();
    // A new prompt loses the line breaks around it, unlike one saved on the edit page, which keeps
    // them. The preset is added at the end and switched on.
    EXPECT_EQ(presets.back(), (app::AIActionPreset{added->id, "Pirate", "Talk like a pirate.", true}));

    app::AIPresetEditor editor(manager, added->id);
    editor.load();
    EXPECT_TRUE(editor.isCustom());
    editor.askToDelete();
    EXPECT_TRUE(editor.isConfirmingDelete());
    editor.cancelDelete();
    // Eight defaults and the added one make nine. Cancelling also closes the question, so deleting
    // has to start with a new one.
    EXPECT_EQ(manager.presets().size(), 9u) << "asking and cancelling deletes nothing";
    editor.askToDelete();
    EXPECT_TRUE(editor.confirmDelete());
    EXPECT_EQ(idsOf(manager.presets()), idsOf(AIServiceManager::defaultPresets()));
}

}  // namespace
