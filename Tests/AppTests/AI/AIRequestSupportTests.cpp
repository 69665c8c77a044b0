#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "QuorinAction/AI/AIRequestSupport.hpp"

namespace {

namespace S = app::AIRequestSupport;
using app::AIError;

TEST(AIRequestSupport, SystemPromptForEachFlagCombination) {
    const auto withText = S::systemPrompt("  Fix grammar \n", true, false);
    EXPECT_EQ(withText.rfind("You are an inline text transformation tool.", 0), 0u);
    EXPECT_NE(withText.find("\n\nTask:\nFix grammar\n\nRules:\n1. Output ONLY the transformed text.\n"), std::string::npos);
    EXPECT_NE(withText.find("that appear inside it.\n6. Wrap your final result inside <result>...</result> tags.\n7. "),
              std::string::npos);
    EXPECT_TRUE(withText.ends_with("immediately before the <result> block."));

    const auto structured = S::systemPrompt("Fix grammar", true, true);
    EXPECT_NE(structured.find("\n6. Put the final transformed text in the `result` field."), std::string::npos);
    EXPECT_TRUE(structured.ends_with("in the `title` field; otherwise leave it empty."));

    // Without text and without an instruction: no task section, rules 1, 2, 3, 6, 7.
    const auto bare = S::systemPrompt("   ", false, false);
    EXPECT_EQ(bare,
              "You are a direct, concise AI assistant. Your job is to answer the user's question or fulfill their "
              "request directly and accurately.\n\nRules:\n"
              "1. Output ONLY the direct answer or requested content.\n"
              "2. Never include conversational filler, greetings, introductions, or explanations (e.g. do NOT write "
              "\"Here is the answer:\", \"Sure!\", or \"Hope this helps\").\n"
              "3. For code tasks, return raw code only — do NOT wrap in markdown code fences (```) unless "
              "specifically asked for markdown formatting.\n"
              "6. Wrap your final result inside <result>...</result> tags.\n"
              "7. If a short name was requested, put a concise 2-4 word name inside <title>...</title> tags "
              "immediately before the <result> block.");
}

TEST(AIRequestSupport, UserContentAndValidation) {
    EXPECT_EQ(S::userContent("  hello world \n", "ignored"), "<text>\nhello world\n</text>");
    EXPECT_EQ(S::userContent(" \n ", "  What is 2+2?  "), "What is 2+2?");

    const std::string standalone = "What is 2+2? " + std::string(S::standalonePromptMarker);
    struct Case {
        std::string prompt;
        std::string text;
        std::optional<std::pair<std::string, std::string>> expected;
    };
    const Case cases[] = {
        {"What is 2+2?", "", std::nullopt},
        {"What is 2+2?", " \t\n", std::nullopt},
        {standalone, "  ", std::pair<std::string, std::string>{standalone, ""}},
        {"", "", std::nullopt},
        {"", " text ", std::pair<std::string, std::string>{"", "text"}},
        {" Fix ", " text ", std::pair<std::string, std::string>{"Fix", "text"}},
        // The marker is matched exactly, letter case included.
        {"Q? output your answer or response inside <result>...</result> tags.", "", std::nullopt},
    };
    for (const auto& c : cases) {
        if (c.expected) {
            EXPECT_EQ(S::validateInput(c.prompt, c.text), *c.expected) << c.prompt;
        } else {
            try {
                S::validateInput(c.prompt, c.text);
                ADD_FAILURE() << "accepted: " << c.prompt;
            } catch (const AIError& error) {
                EXPECT_EQ(error, AIError::emptyInput());
                EXPECT_STREQ(error.what(), "No text selected to process.");
            }
        }
    }
}

TEST(AIRequestSupport, BaseURLNormalisation) {
    const std::string fallback = "http://127.0.0.1:1234/v1/";
    struct Case {
        const char* typed;
        const char* expected;
    };
    const Case cases[] = {
        {"  http://host:11434/v1/ \n", "http://host:11434/v1"},
        {"http://host//", "http://host/"},
        {"http://host", "http://host"},
        {"", "http://127.0.0.1:1234/v1"},
        {" \t ", "http://127.0.0.1:1234/v1"},
    };
    for (const auto& c : cases) EXPECT_EQ(S::normalizedBaseURL(c.typed, fallback), c.expected) << c.typed;
}

TEST(AIRequestSupport, HTTPErrorMessages) {
    const std::string long300(300, 'x');
    // 201 characters of which each is two bytes: cut by characters, not bytes.
    std::string accented;
    for (int i = 0; i < 201; ++i) accented += "é";
    struct Case {
        std::string body;
        std::optional<std::string> message;
        std::string text;
    };
    const Case cases[] = {
        {"  model not found \n", "model not found", "AI request failed (HTTP 404): model not found"},
        {long300, std::string(200, 'x'), "AI request failed (HTTP 404): " + std::string(200, 'x')},
        {accented, accented.substr(0, 400), "AI request failed (HTTP 404): " + accented.substr(0, 400)},
        {"", std::nullopt, "AI request failed (HTTP 404)."},
        {" \n", std::nullopt, "AI request failed (HTTP 404)."},
        {"\xff\xfe bad", std::nullopt, "AI request failed (HTTP 404)."},
    };
    for (const auto& c : cases) {
        const auto error = S::httpErrorMessage(404, c.body);
        EXPECT_EQ(error.kind(), AIError::Kind::httpStatus);
        EXPECT_EQ(error.statusCode(), 404);
        EXPECT_EQ(error.payload().value_or(""), c.message.value_or("")) << c.body;
        EXPECT_EQ(error.description(), c.text);
    }
}

TEST(AIRequestSupport, ResultExtraction) {
    struct Case {
        const char* answer;
        const char* expected;
    };
    const Case cases[] = {
        {"<think>hmm</think>\n<title>Name</title>\n<result>\n  Done  \n</result>", "Done"},
        {"<think>still thinking", ""},
        {"  <THINK>a</Think> <think>b", ""},
        {"<title>Half a title", ""},
        {"<RESULT>Upper</Result>", "Upper"},
        {"<output>From output</output>", "From output"},
        {"<result> </result><output>Fallback</output>", "Fallback"},
        {"Sure! <result>\nHalf an answ", "Half an answ"},
        {"Before <result>Inside</result> after", "Inside"},
        {"  plain answer \n", "plain answer"},
        {" \n\t ", ""},
        {"<result></result> then text", "<result></result> then text"},
        // Unbalanced and stray tags never fail.
        {"</result>stray<result", "</result>stray<result"},
        {"<think></think></think>x", "</think>x"},
        {"<title>T</title><title>U", ""},
        {"<result>первый</result><result>second</result>", "первый"},
    };
    for (const auto& c : cases) EXPECT_EQ(S::extractResultText(c.answer), c.expected) << c.answer;
}

TEST(AIRequestSupport, TitlesAndTaggedAnswers) {
    struct Case {
        const char* raw;
        std::optional<std::string> expected;
    };
    const Case titles[] = {
        {"<result>\"Quick Fix\"</result>", "Quick Fix"},
        {"«Résumé»", "Résumé"},
        {"\"", std::nullopt},
        {"“Open", "“Open"},
        {"\"“Nested”\"", "“Nested”"},
        {"  <TITLE> </title> ", std::nullopt},
        {"“”", std::nullopt},
    };
    for (const auto& c : titles) EXPECT_EQ(S::sanitizeTitle(c.raw), c.expected) << c.raw;

    const Case answers[] = {
        {"<result>x</result><title>\"First\"</title><title>Second</title>", "First"},
        {"<title>Never closed", std::nullopt},
        {"<title>  </title><result>x</result>", std::nullopt},
        {"<Title>\"\"</TITLE>", std::nullopt},
        {"no tags", std::nullopt},
    };
    for (const auto& c : answers) EXPECT_EQ(S::extractTitleText(c.raw), c.expected) << c.raw;

    EXPECT_EQ(S::stripTagMarkup(" <Result>a</RESULT><output>b</output><title>c</title> "), "abc");
    EXPECT_EQ(S::taggedResponse(" text ", std::nullopt), "<result>text</result>");
    EXPECT_EQ(S::taggedResponse("a<result>b</result>", std::string("  ")), "<result>ab</result>");
    EXPECT_EQ(S::taggedResponse("r", std::string("<title>\"Name\"</title>")), "<title>Name</title>\n<result>r</result>");
    // What the on-device form writes, every caller reads back.
    EXPECT_EQ(S::extractResultText(S::taggedResponse("  spaced  ", std::string("T"))), "spaced");
}

TEST(AIError, TextsAndEquality) {
    EXPECT_STREQ(AIError::invalidURL("::").what(), "Invalid URL: ::");
    EXPECT_STREQ(AIError::unsupportedModel("gpt").what(),
                 "Model “gpt” is not supported by the configured cloud endpoint.");
    EXPECT_STREQ(AIError::providerUnavailable("Down.").what(), "Down.");
    EXPECT_STREQ(AIError::missingAPIKey().what(), "API key required. Configure it in Preferences → AI.");
    EXPECT_STREQ(AIError::invalidResponse().what(), "The AI provider returned an empty or unreadable response.");
    EXPECT_STREQ(AIError::requestTooLarge().what(), "Selected text is too long for this provider.");
    EXPECT_STREQ(AIError::cancelled().what(), "AI request was cancelled.");
    EXPECT_STREQ(AIError::httpStatus(500, "").what(), "AI request failed (HTTP 500).");
    EXPECT_EQ(AIError::httpStatus(500, "a"), AIError::httpStatus(500, "a"));
    EXPECT_FALSE(AIError::httpStatus(500, "a") == AIError::httpStatus(502, "a"));
    EXPECT_FALSE(AIError::invalidURL("a") == AIError::invalidURL("b"));
}

}  // namespace
