/*
 * Keeps one preview window and the path it shows. `toggle` and `previewText` both end in `show`,
 * which records the path, makes the window on first use and hands it the file; `close` hides the
 * window but keeps it for the next `show`. The mutex guards only the path, so the window belongs
 * to the main thread alone.
 */
#include "QuorinAction/UI/Popup/FilePreviews/PreviewPresenter.hpp"

#include "Core/Log.hpp"
#include "Core/System/Error.hpp"
#include "Core/System/Files.hpp"
#include "Core/System/MainQueue.hpp"
#include "Core/System/Text.hpp"
#include "QuorinAction/UI/Popup/FilePreviews/PreviewWindow.hpp"

namespace app {

namespace {

// Counted in bytes, as file systems do: with ".txt" a name stays well under Linux's usual 255.
constexpr std::size_t maxNameBytes = 120;

}  // namespace

PreviewPresenter::PreviewPresenter(Policy policy) : policy_(std::move(policy)) {}

// Defined here because destroying the `unique_ptr` needs the complete `PreviewWindow`, which the
// header only declares.
PreviewPresenter::~PreviewPresenter() = default;

PreviewPresenter& PreviewPresenter::shared() {
    // Made on the main thread by the first card that previews; destroyed with the process.
    static auto* presenter = new PreviewPresenter();
    return *presenter;
}

std::optional<std::filesystem::path> PreviewPresenter::currentFile() const {
    // The copy is made under the lock, so a reader on another thread never sees a path half
    // replaced.
    std::lock_guard lock(mutex_);
    return current_;
}

void PreviewPresenter::setCurrent(std::optional<std::filesystem::path> file) {
    std::lock_guard lock(mutex_);
    current_ = std::move(file);
}

bool PreviewPresenter::isShowing() const { return window_ && window_->isVisible(); }

QWidget* PreviewPresenter::window() const { return window_.get(); }

void PreviewPresenter::show(const std::filesystem::path& file) {
    core::MainQueue::assertMainThread("PreviewPresenter::show");
    setCurrent(file);
    if (!window_) {
        window_ = std::make_unique<PreviewWindow>(policy_.launcher);
        // The window's own Escape and Space close it as the card's keys would.
        window_->onCloseRequested = [this] { close(); };
    }
    window_->showFile(file);
    window_->show();
    if (policy_.takesFocus) {
        window_->raise();
        window_->activateWindow();
    }
}

void PreviewPresenter::toggle(const std::filesystem::path& file) {
    // Visibility is tested as well as the path, so a hidden window is shown again rather than
    // closed.
    if (isShowing() && currentFile() == file) {
        close();
        return;
    }
    show(file);
}

std::optional<std::filesystem::path> PreviewPresenter::previewText(std::string_view text, std::string_view title) {
    std::filesystem::path file;
    try {
        file = core::files::userTemporaryDirectory() / previewFileName(title);
        // Mode 0600 lets only the owner read the text, which may be private.
        core::files::atomicWrite(file, text, 0600);
    } catch (const core::Error& error) {
        core::Log::resultHandler().error("Failed to write the preview's temporary text file: {}",
                                         error.description());
        // Returning before `show` leaves an earlier preview as it was.
        return std::nullopt;
    }
    show(file);
    return file;
}

void PreviewPresenter::close() {
    if (window_ && window_->isVisible()) window_->hide();
    setCurrent(std::nullopt);
}

// Works on whole characters, then trims, cuts and adds the extension last: "../a" becomes "..-a",
// then "-a", and ends as "-a.txt".
std::string PreviewPresenter::previewFileName(std::string_view title) {
    std::string name;
    for (const char32_t scalar : core::text::scalars(title)) {
        if (scalar == U'/' || scalar == U'\\') {
            name += '-';
        } else if (scalar < 0x20 || (scalar >= 0x7F && scalar < 0xA0) || scalar == 0x2028 || scalar == 0x2029) {
            // Control characters (line breaks included) have no place in a file name.
            name += ' ';
        } else {
            name += core::text::fromScalar(scalar);
        }
    }
    // No leading dot (a hidden file, or "." and ".."), no blank ends.
    std::string_view kept = core::text::trimmedView(name);
    while (!kept.empty() && kept.front() == '.') kept = core::text::trimmedView(kept.substr(1));
    // Blanks are trimmed again after each dropped dot, so ". ..notes" has become "notes" by here.
    std::string result(kept);
    if (result.size() > maxNameBytes) {
        // Cut at a character boundary.
        std::size_t cut = maxNameBytes;
        while (cut > 0 && (static_cast<unsigned char>(result[cut]) & 0xC0) == 0x80) --cut;
        // If a three-byte character fills bytes 118 to 120, the cut moves back from 120 to 118 and
        // drops it whole. The second trim removes a blank the cut may have left at the end.
        result = std::string(core::text::trimmedView(std::string_view(result).substr(0, cut)));
    }
    if (result.empty()) result = "Result";
    return result + ".txt";
}

}  // namespace app
