/*
 * Checks the switch that turns the hand-off echo on and the one-line format, a fixed prefix
 * followed by JSON, that it writes for a record.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "QuorinAction/Selection/HandOffEcho.hpp"

namespace {

using app::HandOffEcho;

TEST(HandOffEchoTest, TurnsOnOnlyForExactlyOne) {
    EXPECT_TRUE(HandOffEcho::isOn("1"));
    // A null pointer stands for an unset variable. The match is exact, so even a trailing space
    // leaves the echo off.
    for (const char* value : {static_cast<const char*>(nullptr), "", "0", "true", "yes", "1 "}) {
        SCOPED_TRACE(value ? value : "(unset)");
        EXPECT_FALSE(HandOffEcho::isOn(value));
    }
}

TEST(HandOffEchoTest, ALineCarriesTheRecordAndReadsBackWhole) {
    const HandOffEcho::Record record{"org.gnome.gedit", "primarySelection", 7, 12, "Gr\u00FC\u00DFe \"x\"\n"};
    const auto line = HandOffEcho::line(record);
    // Searching backwards from position 0 can only match at the very start.
    ASSERT_EQ(line.rfind(HandOffEcho::prefix, 0), 0u) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << "one line per record";
    const auto json = nlohmann::json::parse(line.substr(std::string(HandOffEcho::prefix).size()));
    EXPECT_EQ(json.at("app"), "org.gnome.gedit");
    EXPECT_EQ(json.at("strategy"), "primarySelection");
    EXPECT_EQ(json.at("bytes"), 7);
    EXPECT_EQ(json.at("ms"), 12);
    EXPECT_EQ(json.at("text"), record.text);
}

TEST(HandOffEchoTest, TextThatIsNotUTF8IsReplacedNotThrownOn) {
    // Neither byte is valid UTF-8, and each becomes one replacement character.
    const auto line = HandOffEcho::line({"a", "b", 2, 0, "\xFF\xFE"});
    const auto json = nlohmann::json::parse(line.substr(std::string(HandOffEcho::prefix).size()));
    EXPECT_EQ(json.at("text"), "\uFFFD\uFFFD");
}

}  // namespace
