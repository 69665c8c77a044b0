#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Core/System/Workers.hpp"

class QWidget;

namespace app {

class PreviewWindow;

/// Shows one file at a time in Velloq's own preview window: an image, a PDF's first page, a
/// text, or the file's icon, name, type and size. It never starts another program. The card
/// toggles it for a file result, previews a text result through a file in the private
/// temporary folder, and closes it on Escape and when it goes. Main thread, except
/// `currentFile`, which any thread may read.
class PreviewPresenter final {
public:
    struct Policy {
        /// Whether showing raises the window and gives it the keyboard (tests turn it off).
        bool takesFocus = true;
        /// Where the window's loads run; none: a thread each.
        std::shared_ptr<core::Workers::Launcher> launcher;
    };

    explicit PreviewPresenter(Policy policy);
    PreviewPresenter() : PreviewPresenter(Policy{}) {}
    ~PreviewPresenter();
    PreviewPresenter(const PreviewPresenter&) = delete;
    PreviewPresenter& operator=(const PreviewPresenter&) = delete;

    /// The application's one presenter, made on first use.
    static PreviewPresenter& shared();

    /// The file shown, if any.
    std::optional<std::filesystem::path> currentFile() const;
    bool isShowing() const;
    /// The window, made on first show; null before.
    QWidget* window() const;

    /// Shows the file, or hides the window when it already shows this very file.
    void toggle(const std::filesystem::path& file);
    void show(const std::filesystem::path& file);
    /// Writes the text to "<title>.txt" in the private temporary folder (atomically, replacing
    /// an earlier preview of that title) and shows it; logs and shows nothing when it cannot be
    /// written. Answers the file written.
    std::optional<std::filesystem::path> previewText(std::string_view text, std::string_view title);
    /// Hides the window and forgets the file.
    void close();

    /// A title made into one safe file name ending in ".txt": no separators, control
    /// characters or leading dots, at most 120 bytes before the extension; "Result" when
    /// nothing is left.
    static std::string previewFileName(std::string_view title);

private:
    void setCurrent(std::optional<std::filesystem::path> file);

    Policy policy_;
    mutable std::mutex mutex_;
    std::optional<std::filesystem::path> current_;  // under mutex_
    std::unique_ptr<PreviewWindow> window_;
};

}  // namespace app
