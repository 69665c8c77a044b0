#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Actions/Action.hpp"
#include "QuorinAction/BuiltinActions/FileManagerShowing.hpp"
#include "QuorinAction/BuiltinActions/SelectionWordScan.hpp"

namespace app {

/// "Show in File Manager": when the selection names an existing file or folder (quoted or
/// bracketed, as a file URL, with "~", with backslash-escaped spaces, followed by line and
/// column numbers or punctuation, or among other words), shows it selected in the file manager
/// and returns `success`; when no file manager shows it, returns `openURL` of its folder, which
/// the result handler opens (and reports when it cannot). Thread-safe; waits for the file manager.
class RevealInFinderAction final : public core::ConfigurableAction {
public:
    /// Borrowed for the life of the action; the file manager may be null (the folder is opened
    /// then); `words` is shared with the link action, a scan of its own when null.
    explicit RevealInFinderAction(std::shared_ptr<FileManagerShowing> fileManager,
                                  std::shared_ptr<SelectionWordScan> words = nullptr)
        : fileManager_(std::move(fileManager)),
          words_(words ? std::move(words) : std::make_shared<SelectionWordScan>()) {}

    std::string id() const override { return "builtin.reveal_in_finder"; }
    std::string title() const override;
    core::ActionIcon icon() const override { return core::ActionIcon::symbol("folder"); }
    bool isEnabled(const core::ActionContext& context) const override;
    /// `success` once shown, else `openURL` of its folder; a `failure` (code 1) without a path.
    core::ActionResult perform(const core::ActionContext& context) const override;

    /// The absolute path of an existing file or folder named by a text, or none. At most five
    /// path-like words are tried besides the whole text.
    static std::optional<std::filesystem::path> resolvePath(std::string_view text);
    /// The same, with the words of `text` already found.
    static std::optional<std::filesystem::path> resolvePath(std::string_view text,
                                                            const SelectionWordScan::Words& words);
    /// Whether a word, once its opening marks are stripped, begins as a path may: "/", "~" or
    /// "file://". Only such words are tried as candidates.
    static bool mayNamePath(std::string_view word);

private:
    static std::optional<std::filesystem::path> checkSinglePath(std::string_view text);
    static std::string stripDelimiters(std::string_view text);
    static std::string stripLineNumbersAndPunctuation(std::string text);
    static bool isExistingPath(const std::string& path);

    std::shared_ptr<FileManagerShowing> fileManager_;
    std::shared_ptr<SelectionWordScan> words_;
};

}  // namespace app
