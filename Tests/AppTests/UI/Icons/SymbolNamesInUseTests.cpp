// Every symbol the application names in its sources draws an icon of the theme, never the
// question-mark fallback: the literals handed to an icon, a toast or a default icon are read from
// the sources themselves, so a new name without an icon fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "AppTests/Support/QtApplication.hpp"
#include "Core/System/Files.hpp"
#include "QuorinAction/UI/Icons/SymbolIcons.hpp"

namespace {

namespace fs = std::filesystem;

/// The symbol names of every source under `folder`, with the file each was first seen in.
std::map<std::string, std::string> symbolNamesUsed(const fs::path& folder) {
    // An icon made from a symbol, a toast's symbol, a drawn symbol, a default icon; each on one
    // line, which is read only when it names one of these at all.
    static const std::regex patterns[] = {
        std::regex(R"re(symbol\("([a-z0-9.]+)"\))re"),
        std::regex(R"re(Toast\("[^"]*", *"([a-z0-9.]+)"\))re"),
        std::regex(R"re(SymbolIcons::(?:icon|find)\("([a-z0-9.]+)"\))re"),
        std::regex(R"re(symbolName *= *"([a-z0-9.]+)")re"),
        std::regex(R"re(icon.*(?:value_or\(|\? [^:]*: )"([a-z][a-z0-9.]*)")re"),
    };
    static const char* const triggers[] = {"symbol(", "Toast(", "SymbolIcons::", "symbolName", "icon"};
    std::map<std::string, std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const auto extension = entry.path().extension();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".hpp")) continue;
        std::istringstream text(core::files::readFile(entry.path()).value_or(std::string()));
        for (std::string line; std::getline(text, line);) {
            if (std::none_of(std::begin(triggers), std::end(triggers),
                             [&](const char* trigger) { return line.find(trigger) != std::string::npos; })) {
                continue;
            }
            for (const auto& pattern : patterns) {
                for (auto match = std::sregex_iterator(line.begin(), line.end(), pattern);
                     match != std::sregex_iterator(); ++match) {
                    names.emplace((*match)[1].str(), fs::relative(entry.path(), folder).string());
                }
            }
        }
    }
    return names;
}

TEST(SymbolNamesInUse, EveryOneResolvesToAThemeIcon) {
    testsupport::qtApplication();
    const auto names = symbolNamesUsed(fs::path(VELLOQ_SOURCE_DIR) / "Sources");
    // The walk finds what it is meant to find: the bar's built-ins and the toasts.
    for (const char* known : {"doc.on.doc", "checkmark", "magnifyingglass", "xmark.circle.fill", "sparkles"}) {
        EXPECT_TRUE(names.contains(known)) << known;
    }
    for (const auto& [name, file] : names) {
        EXPECT_TRUE(app::SymbolIcons::find(name).has_value()) << "“" << name << "” in " << file << " has no icon";
    }
}

}  // namespace
