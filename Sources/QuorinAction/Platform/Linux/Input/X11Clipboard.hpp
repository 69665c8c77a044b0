#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Gleaner/Platform/Clipboard.hpp"

namespace app {

/// The X11 CLIPBOARD selection. Two connections of its own: one whose thread serves what this
/// process owns (conversions, INCR transfers for large data) and counts owner changes from
/// XFixes notifications, and one on which callers read the selection. Serving never waits for a
/// caller, so a caller blocked in a wait still has its content fetched.
class X11Clipboard final : public gleaner::Clipboard {
public:
    /// A snapshot larger than this is not taken whole.
    static constexpr std::size_t sizeCap = 64u * 1024u * 1024u;
    /// The longest wait for one conversion of another owner.
    static constexpr double conversionTimeout = 1.0;

    /// Opens the connections to `display` (DISPLAY when empty). Throws `core::Error` when the
    /// display cannot be opened or lacks XFixes.
    static std::shared_ptr<X11Clipboard> open(const std::string& display = {});
    ~X11Clipboard() override;
    X11Clipboard(const X11Clipboard&) = delete;
    X11Clipboard& operator=(const X11Clipboard&) = delete;

    std::uint64_t changeCount() override;
    std::vector<std::string> types() override;
    std::optional<std::string> data(std::string_view type) override;
    gleaner::ClipboardContents contents() override;
    void write(std::vector<gleaner::PasteboardItem> items) override;
    bool waitForChange(std::uint64_t since, double seconds) override;
    bool waitForDelivery(std::uint64_t changeCount, const std::vector<std::string>& types, double seconds) override;
    std::optional<gleaner::ClipboardOwner> owner() override;

    /// Whether this process owns the clipboard now.
    bool isOwner();
    /// Hands what this process owns to the clipboard manager (CLIPBOARD_MANAGER, SAVE_TARGETS),
    /// so that it outlives the process; concealed content is never handed on. Answers whether a
    /// manager took it. Called on destruction.
    bool handOverToManager(double seconds);

private:
    struct Impl;
    explicit X11Clipboard(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace app
