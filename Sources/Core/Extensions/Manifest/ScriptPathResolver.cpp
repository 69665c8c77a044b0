#include "Core/Extensions/Manifest/ScriptPathResolver.hpp"

#include "Core/System/Files.hpp"

namespace core::ScriptPathResolver {
namespace {

namespace fs = std::filesystem;

// A fixed, non-existent root against which a relative value is judged without touching the disk.
const fs::path& lexicalRoot() {
    static const fs::path root("/extension_root");
    return root;
}

bool isStrictlyBelow(const fs::path& path, const fs::path& base) {
    auto pi = path.begin();
    for (auto bi = base.begin(); bi != base.end(); ++bi, ++pi) {
        if (pi == path.end() || *pi != *bi) return false;
    }
    // Only empty components may follow for the base itself ("root/" normalises to "root/").
    for (; pi != path.end(); ++pi) {
        if (!pi->empty()) return true;
    }
    return false;
}

}  // namespace

bool isSafeRelativePath(std::string_view scriptValue) {
    if (scriptValue.empty()) return false;
    // A NUL would cut the path short at the system call, so the checked path is not the opened one.
    if (scriptValue.find('\0') != std::string_view::npos) return false;
    if (scriptValue.front() == '/' || scriptValue.front() == '~') return false;
    if (scriptValue.find(':') != std::string_view::npos) return false;
    const auto joined = (lexicalRoot() / fs::path(scriptValue)).lexically_normal();
    return isStrictlyBelow(joined, lexicalRoot());
}

bool staysInPackage(std::string_view scriptValue, const fs::path& packageFolder) {
    if (!isSafeRelativePath(scriptValue)) return false;
    const auto candidate = packageFolder / fs::path(scriptValue);
    if (!files::isWithin(candidate, packageFolder)) return false;
    return files::standardize(candidate) != files::standardize(packageFolder);
}

std::optional<fs::path> resolve(std::string_view scriptValue, const fs::path& packageFolder) {
    if (!staysInPackage(scriptValue, packageFolder)) return std::nullopt;
    const auto candidate = packageFolder / fs::path(scriptValue);
    std::error_code ec;
    if (!fs::is_regular_file(candidate, ec)) return std::nullopt;
    return candidate;
}

}  // namespace core::ScriptPathResolver
