/*
 * Pins down how the action wrappers forward to the action they hold: a wrapper answers for one
 * property and passes the rest, perform included, to its base. The tests build chains over small
 * test actions and read them back through the outermost wrapper, then look at what the wrapper's
 * own type shows to a dynamic_cast. The last two tests cover the regex check that decides whether
 * a menu action is relevant. The final one adds a sink to the process-wide log, which has to be
 * removed before the test ends.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "Core/Actions/DecoratedAction.hpp"
#include "Core/Log.hpp"
#include "Core/System/Task.hpp"
#include "CoreTests/Actions/TestActions.hpp"

namespace {

using namespace core;

// Keywords and delivery are empty on a fresh ConfiguredAction, so they are filled here: a wrapper
// that returned a default instead of asking its base would then fail the comparison.
std::shared_ptr<testsupport::ConfiguredAction> configuredInner() {
    auto inner = std::make_shared<testsupport::ConfiguredAction>();
    inner->actionChrome = ActionChrome({.source = ActionChrome::Source::extensionPkg("pkg")});
    inner->actionKeywords = {"inner"};
    inner->actionDelivery = ActionDelivery{.primaryToast = StatusFeedback{"inner"}};
    return inner;
}

TEST(DecoratedAction, EachWrapperReplacesOnlyItsOwnProperty) {
    const auto inner = configuredInner();
    const auto keyworded =
        std::make_shared<KeywordDecoratedAction>(inner, std::vector<std::string>{"k1", "k2"});
    const auto delivered = std::make_shared<DeliveryDecoratedAction>(keyworded, std::nullopt);
    // From the inside out the chain is keywords, delivery, menu. The keyword list thus has to pass
    // through two wrappers to reach outer, and title and icon through all three.
    const MenuDecoratedAction outer(delivered, "^a");

    EXPECT_EQ(outer.id(), inner->id());
    EXPECT_EQ(outer.title(), inner->title());
    EXPECT_EQ(outer.icon(), inner->icon());
    EXPECT_EQ(outer.chrome(), inner->chrome());
    EXPECT_EQ(outer.keywords(), (std::vector<std::string>{"k1", "k2"}));
    EXPECT_FALSE(outer.delivery().has_value()) << "an absent delivery hides the wrapped one";
    // Read one level below the delivery wrapper, the inner value is still there, so the wrapper
    // hides it without changing the shared inner action.
    EXPECT_EQ(keyworded->delivery(), inner->actionDelivery);

    EXPECT_EQ(outer.base(), delivered);
    EXPECT_EQ(delivered->base(), keyworded);
    EXPECT_EQ(keyworded->base(), inner);
    // innermost takes a shared pointer while outer lives on the stack, so a heap copy is passed.
    // The copy holds the same base pointer, and the walk must end at the very same inner object.
    EXPECT_EQ(DecoratedAction::innermost(std::make_shared<MenuDecoratedAction>(outer)), inner);
}

TEST(DecoratedAction, PreferenceIconNameOfTheWrappedAction) {
    const auto configurable = configuredInner();
    EXPECT_EQ(KeywordDecoratedAction(configurable, {}).preferenceIconName(), "configured-icon");

    // A plain action has no icon name for preferences, so the wrapper takes the last path
    // component of its local icon: /x/icons/star.png gives star.png.
    const auto plain =
        std::make_shared<testsupport::MinimalAction>("a", ActionIcon::local("/x/icons/star.png"));
    EXPECT_EQ(DeliveryDecoratedAction(plain, std::nullopt).preferenceIconName(), "star.png");
}

TEST(DecoratedAction, WrapperHidesRefiningInterfaces) {
    struct Completer : WordCompletionProviding {
        std::string id() const override { return "builtin.completion"; }
        std::string title() const override { return "Complete"; }
        ActionIcon icon() const override { return ActionIcon::symbol("text"); }
        bool isEnabled(const ActionContext&) const override { return true; }
        ActionResult perform(const ActionContext&) const override { return result::None{}; }
        std::vector<std::string> fetchCompletions(const std::string&) const override { return {}; }
    };
    const KeywordDecoratedAction wrapper(std::make_shared<Completer>(), {});
    // A dynamic_cast sees the wrapper's own type, not that of the action inside, so code that
    // looks for fetchCompletions has to unwrap first.
    EXPECT_EQ(dynamic_cast<const WordCompletionProviding*>(static_cast<const Action*>(&wrapper)), nullptr);
    EXPECT_NE(dynamic_cast<const ConfigurableAction*>(static_cast<const Action*>(&wrapper)), nullptr);
}

TEST(DecoratedAction, PerformPassesResultsErrorsAndCancellationThrough) {
    struct Probe : testsupport::MinimalAction {
        Probe() : MinimalAction("probe") {}
        ActionResult perform(const ActionContext& context) const override {
            // The check comes before the text is read, so under a cancelled token even "x", which
            // otherwise yields a Copy, ends in CancellationError.
            Task::checkCancellation();
            if (context.selection.text == "fail") throw Error("Velloq.ActionError", 9, "Broken.");
            return result::Copy{context.selection.text};
        }
    };
    const DeliveryDecoratedAction wrapper(std::make_shared<Probe>(), std::nullopt);

    const ActionResult copied = wrapper.perform(testsupport::contextWithText("x"));
    ASSERT_TRUE(copied.is<result::Copy>());
    EXPECT_EQ(copied.as<result::Copy>()->text, "x");

    try {
        wrapper.perform(testsupport::contextWithText("fail"));
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error, Error("Velloq.ActionError", 9, "Broken."));
    }

    CancellationToken token;
    // Cancelling before the task starts leaves no race: the first check inside perform already
    // meets a cancelled token.
    token.cancel();
    bool cancelled = false;
    std::thread worker([&] {
        Task::run(token, [&] {
            // The catch has to sit inside the thread, because an exception leaving a thread
            // function terminates the process. The plain bool is enough since join orders the
            // write before the read.
            try {
                wrapper.perform(testsupport::contextWithText("x"));
            } catch (const CancellationError&) {
                cancelled = true;
            }
        });
    });
    worker.join();
    EXPECT_TRUE(cancelled);
}

TEST(MenuDecoratedAction, RelevanceOfTrimmedText) {
    const auto inner = std::make_shared<testsupport::MinimalAction>("a");
    struct Case {
        const char* name;
        std::optional<std::string> pattern;
        std::string text;
        bool relevant;
    };
    // Blank text and a pattern that does not compile both count as relevant, although ^\d+$ would
    // not match an empty string. Otherwise the pattern is searched for in the trimmed text: "
    // 123\n" becomes 123 and matches, and b is found inside abc.
    const Case cases[] = {
        {"digits surrounded by white space", R"(^\d+$)", "  123\n", true},
        {"letters", R"(^\d+$)", "abc", false},
        {"empty text", R"(^\d+$)", "", true},
        {"blank text", R"(^\d+$)", " \n\t", true},
        {"invalid pattern", "([", "abc", true},
        {"no pattern", std::nullopt, "abc", true},
        {"empty pattern", "", "abc", true},
        {"ignores case", "hello", "say HELLO there", true},
        {"dot matches line breaks", "a.b", "a\nb", true},
        {"match anywhere", "b", "abc", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MenuDecoratedAction(inner, c.pattern).isRelevant(c.text), c.relevant);
    }
}

TEST(MenuDecoratedAction, RunawayPatternCountsAsNoMatchAndIsLogged) {
    struct Recorder : LogSink {
        std::mutex mutex;
        std::vector<std::string> messages;
        void record(std::chrono::system_clock::time_point, const std::string& category, LogLevel,
                    const std::string& message) override {
            std::lock_guard lock(mutex);
            messages.push_back(category + ": " + message);
        }
    };
    const auto recorder = std::make_shared<Recorder>();
    Log::addSink(recorder);

    // The nested quantifiers let 40 letters be split in about 2^39 ways, and the closing "!" makes
    // every split fail, so a backtracking matcher runs into its limit.
    const MenuDecoratedAction action(std::make_shared<testsupport::MinimalAction>("ext.slow"), "^(a+)+$");
    EXPECT_FALSE(action.isRelevant(std::string(40, 'a') + "!"));

    // Removing the sinks first keeps the recorder out of later tests and allows messages to be
    // read below without taking the lock.
    Log::removeAllSinks();
    ASSERT_EQ(recorder->messages.size(), 1u);
    EXPECT_EQ(recorder->messages[0],
              "coordinator: Relevance regex of ext.slow timed out and counts as no match");
}

}  // namespace
