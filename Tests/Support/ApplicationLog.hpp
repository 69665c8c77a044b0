#pragma once

// The running application's log as the tests that start it read it.
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Support/TestEnvironment.hpp"

namespace testsupport {

/// A file's whole text; empty while it does not exist.
inline std::string fileText(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

/// How often `what` stands in `text`, no two counted over the same characters.
inline std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t found = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++found;
    return found;
}

inline std::filesystem::path applicationLogFile() { return home() / ".local/state/QuorinAction/velloq.log"; }

inline std::string applicationLog() { return fileText(applicationLogFile()); }

inline std::size_t applicationLogCount(const std::string& line) { return occurrences(applicationLog(), line); }

}  // namespace testsupport
