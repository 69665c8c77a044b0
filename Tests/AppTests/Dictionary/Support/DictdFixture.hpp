#pragma once

// dictd databases written by the tests: an index in dictd's format and a definitions text,
// compressed with the real dictzip when asked.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Core/Extensions/ShellProcessRunner.hpp"

namespace dictionarytest {

/// A number in dictd's Base64 digits, most significant first.
inline std::string dictdNumber(std::uint64_t value) {
    static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    do {
        text.insert(text.begin(), digits[value % 64]);
        value /= 64;
    } while (value);
    return text;
}

struct Definition {
    std::string word;
    std::string text;
};

/// Compresses `file` into `file` + ".dz" with dictzip; the plain file goes.
inline void dictzip(const std::filesystem::path& file) {
    core::ShellProcessRunner runner;
    runner.run({.executableURL = "/usr/bin/dictzip",
                .arguments = {file.string()},
                .environment = {},
                .stdinText = std::nullopt,
                .timeout = 60.0,
                .maxOutputBytes = std::nullopt});
    ASSERT_TRUE(std::filesystem::exists(file.string() + ".dz"));
}

/// Writes "<name>.index" and "<name>.dict" (or ".dict.dz") in `folder`, the definitions one
/// after another after `padding` bytes of filler, and dictd's own short-name entry. Answers the
/// definitions text.
inline std::string writeDatabase(const std::filesystem::path& folder, const std::string& name,
                                 const std::vector<Definition>& definitions, bool compress,
                                 std::size_t padding = 0) {
    std::filesystem::create_directories(folder);
    std::string body = "00-database-short\n    " + name + " fixture\n";
    std::string index = "00-database-short\t" + dictdNumber(0) + "\t" + dictdNumber(body.size()) + "\n";
    for (std::size_t i = 0; body.size() < padding; ++i) body += "filler line " + std::to_string(i * 7919 % 100003) + "\n";
    for (const auto& definition : definitions) {
        index += definition.word + "\t" + dictdNumber(body.size()) + "\t" + dictdNumber(definition.text.size()) + "\n";
        body += definition.text;
    }
    std::ofstream(folder / (name + ".index")) << index;
    std::ofstream(folder / (name + ".dict"), std::ios::binary) << body;
    if (compress) dictzip(folder / (name + ".dict"));
    return body;
}

}  // namespace dictionarytest
