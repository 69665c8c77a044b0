#pragma once

#include <exception>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace app {

/// Why a package script's `require` found no module. Its `message` is meant for the
/// extension's author and reaches the script as the text of the `Error` that `require` throws.
class ModuleResolutionError : public std::exception {
  public:
    enum class Kind {
        outsidePackage,   // the resolved path lies outside the package root
        absolutePath,     // the specifier begins with "/"
        bareSpecifier,    // neither "./", "../" nor "/": carries the first path component
        notFound,         // no candidate is a file, or the file found is not valid UTF-8
        notAPackageFile,  // a link, a special file, or a file the verified read refused
        filesChanged,     // the file changed since the package was enabled
    };

    ModuleResolutionError(Kind kind, std::string specifier, std::vector<std::filesystem::path> tried = {});

    Kind kind() const noexcept { return kind_; }
    /// The specifier; for `bareSpecifier`, its first component.
    const std::string& specifier() const noexcept { return specifier_; }
    const std::vector<std::filesystem::path>& tried() const noexcept { return tried_; }

    std::string message() const;
    const char* what() const noexcept override { return message_.c_str(); }

    bool operator==(const ModuleResolutionError& other) const {
        return kind_ == other.kind_ && specifier_ == other.specifier_ && tried_ == other.tried_;
    }

    /// The names of Node's built-in modules, which get a message of their own.
    static const std::set<std::string, std::less<>>& nodeBuiltins();

  private:
    Kind kind_;
    std::string specifier_;
    std::vector<std::filesystem::path> tried_;
    std::string message_;
};

}  // namespace app
