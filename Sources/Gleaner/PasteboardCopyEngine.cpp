/*
 * Drives one copy round trip: authorization, snapshot, trigger, wait, read, restore, then a result
 * built from the copy held in memory. The change count tells when the clipboard has moved, and
 * only then does readCopy judge its content; that judgement decides whether the wait goes on. Once
 * the loop has seen the count move, each way out of capture restores the snapshot before it
 * returns. The snapshot also serves as evidence, since its text tells a clipboard manager's
 * takeover from a real copy. The state of a run lives in capture's locals, not in the engine's
 * fields.
 */
#include "Gleaner/PasteboardCopyEngine.hpp"

#include <algorithm>
#include <chrono>

#include "Core/System/Task.hpp"
#include "Core/System/Text.hpp"
#include "Gleaner/AppMatching.hpp"
#include "Gleaner/GleanerLogging.hpp"
#include "Gleaner/PasteboardSnapshot.hpp"
#include "Gleaner/PasteboardTypes.hpp"
#include "Gleaner/RtfReader.hpp"
#include "Gleaner/TextSanitizer.hpp"

namespace gleaner {
namespace {

using Clock = std::chrono::steady_clock;

/// While the content of a moved clipboard has no text yet, it is read again this often: an owner
/// may fill it without a new change of owner.
constexpr double rereadInterval = 0.01;

// Only notYet keeps the wait loop going; concealed ends it as a copy does, but leads to no result.
enum class Reading { notYet, copied, concealed };

/// Whether `text` is the user's own text, held by a clipboard manager that took the clipboard
/// over again: no copy of the target's.
bool managerHoldsTheUsersText(const std::optional<ClipboardOwner>& owner, const PasteboardSnapshot& saved,
                              const std::optional<std::string>& text) {
    // The owner counts as well as the text: with "abc" saved, a target that copies "abc" itself
    // still made a copy, because it is no clipboard manager. Only the first saved item is
    // compared. With nothing saved there is no text a manager could have put back, so the answer
    // is no.
    return owner && AppMatching::isClipboardManager(owner->processName) && !saved.items.empty() &&
           PasteboardTypes::text(saved.items.front()) == text;
}

/// Whether the clipboard now holds the target's copy. A clipboard manager taking over the
/// clipboard again (with the user's text) is not a copy, nor is this process's own content.
Reading readCopy(Clipboard& clipboard, const PasteboardSnapshot& saved) {
    const auto owner = clipboard.owner();
    if (owner && owner->isSelf) return Reading::notYet;
    // Asked before the text is fetched, so that a password ends the wait without being read.
    if (PasteboardTypes::isConcealed(clipboard)) return Reading::concealed;
    const auto text = PasteboardTypes::text(clipboard);
    if (!PasteboardCopyEngine::hasSelection(text)) return Reading::notYet;
    if (managerHoldsTheUsersText(owner, saved, text)) return Reading::notYet;
    return Reading::copied;
}

double seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

}  // namespace

PasteboardCopyEngine::PasteboardCopyEngine(SelectionConfiguration configuration, Authorization isCopyAuthorized,
                                           FrontmostIdentifier frontmostIdentifier)
    : configuration_(std::move(configuration)),
      isCopyAuthorized_(std::move(isCopyAuthorized)),
      frontmostIdentifier_(std::move(frontmostIdentifier)) {}

std::optional<SelectionResult> PasteboardCopyEngine::capture(Clipboard& clipboard, std::optional<double> timeout,
                                                             std::optional<double> /*restoreDelay*/,
                                                             const std::function<void()>& trigger) const {
    if (isCopyAuthorized_ && !isCopyAuthorized_()) {
        GleanerLogging::log("copy engine: suppressed \u2014 a foreign overlay owns the key window");
        return std::nullopt;
    }
    const PasteboardSnapshot saved = PasteboardSnapshot::capture(clipboard);
    if (!saved.complete) {
        // Putting back a part of the user's clipboard would lose the rest.
        GleanerLogging::log("copy engine: the clipboard could not be saved whole; not copying");
        return std::nullopt;
    }
    // Taken before the trigger, so that a copy already finished when the trigger returns shows as
    // a moved count in the first pass of the loop.
    const std::uint64_t initial = clipboard.changeCount();
    if (trigger) trigger();
    const double limit =
        timeout ? *timeout : pollingTimeout(frontmostIdentifier_ ? frontmostIdentifier_() : std::nullopt, configuration_);
    // The clock starts after the trigger has returned, so the time the trigger takes does not
    // shorten the wait for the copy.
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit));

    std::uint64_t seen = initial;
    Reading reading = Reading::notYet;
    while (!core::Task::isCancelled()) {
        // The reading comes before the deadline check: a change that arrives just as the wait runs
        // out is still judged, and a limit of 0 still allows one look.
        const std::uint64_t count = clipboard.changeCount();
        if (count != initial) {
            seen = count;
            reading = readCopy(clipboard, saved);
            if (reading != Reading::notYet) break;
        }
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) break;
        // With 0.4 s left and no change yet, one wait may take the whole 0.4 s. After a change
        // without usable text it takes at most 0.01 s, because the content may be filled in
        // without the count moving again. Passing the last count seen makes a further change of
        // owner end the wait early.
        clipboard.waitForChange(seen, count != initial ? std::min(seconds(left), rereadInterval) : seconds(left));
    }

    if (reading == Reading::concealed) {
        GleanerLogging::log("copy engine: the copied content is marked concealed; discarding it and restoring");
        saved.restore(clipboard, true);
        return std::nullopt;
    }
    if (reading == Reading::notYet) {
        // An unmoved count means the user's content is still in place. Restoring would needlessly
        // replace its owner with this process, so the clipboard is left alone. This also covers a
        // cancelled wait.
        if (clipboard.changeCount() == initial) return std::nullopt;
        GleanerLogging::log("copy engine: no non-empty pasteboard text within deadline; restoring immediately");
        saved.restore(clipboard, true);
        return std::nullopt;
    }

    // Fetched whole before the restore, which replaces the clipboard's content; the result below
    // is built from this copy alone.
    const ClipboardContents copied = clipboard.contents();
    // A target that quits right after its copy hands the clipboard to the manager, which may
    // take it over with the user's text between the judgement above and this read: asked who
    // owns it after the read, that is told apart from the copy.
    if (!copied.items.empty() &&
        managerHoldsTheUsersText(clipboard.owner(), saved, PasteboardTypes::text(copied.items.front()))) {
        GleanerLogging::log("copy engine: a clipboard manager took the clipboard back with the user's text; restoring");
        saved.restore(clipboard, true);
        return std::nullopt;
    }
    saved.restore(clipboard, true);

    SelectionResult result;
    result.strategy = SelectionStrategy::keyboardCopy;
    if (!copied.items.empty()) {
        const PasteboardItem& item = copied.items.front();
        result.text = PasteboardTypes::text(item).value_or(std::string());
        if (const auto* html = item.find(PasteboardTypes::html)) result.html = decodeHTML(html->data);
        std::optional<std::string> rtfData;
        for (const auto& type : PasteboardTypes::rtfTargets()) {
            if (const auto* rtf = item.find(type)) {
                rtfData = rtf->data;
                break;
            }
        }
        if (rtfData) {
            // The fallback for a copy without HTML, or with HTML bytes that decodeHTML rejects.
            if (!result.html) result.html = htmlFromRTFData(*rtfData);
            result.rtf = RichTextCoding::string(*rtfData);
        }
    }
    result.flavors = captureFlavors(copied);
    if (!hasSelection(result.text)) {
        // The owner changed its content between the two reads.
        GleanerLogging::log("copy engine: no non-empty pasteboard text within deadline; restoring immediately");
        return std::nullopt;
    }
    return result;
}

double PasteboardCopyEngine::pollingTimeout(const std::optional<std::string>& bundleIdentifier,
                                            const SelectionConfiguration& configuration) {
    // An unknown frontmost application gets the ordinary timeout, as does one that is not
    // multi-process.
    if (bundleIdentifier && isMultiProcess(*bundleIdentifier)) return configuration.safariPasteboardCopyTimeout;
    return configuration.pasteboardCopyTimeout;
}

bool PasteboardCopyEngine::hasSelection(const std::optional<std::string>& text) {
    return text && TextSanitizer::isSubstantial(*text);
}

bool PasteboardCopyEngine::isMultiProcess(const std::string& bundleIdentifier) {
    return AppMatching::isMultiProcess(bundleIdentifier);
}

bool PasteboardCopyEngine::isBrowser(const std::string& bundleIdentifier) {
    return AppMatching::isBrowser(bundleIdentifier);
}

std::vector<PasteboardFlavor> PasteboardCopyEngine::captureFlavors(const ClipboardContents& contents) {
    std::vector<PasteboardFlavor> flavors;
    if (contents.items.empty()) return flavors;
    for (const auto& representation : contents.items.front().representations) {
        // Markers say how to treat the clipboard, not what was selected.
        // PasteboardPayloadWriter::item writes the flavors it is given unfiltered, so one kept
        // here would go along if they were written back.
        if (PasteboardTypes::isMarker(representation.type) || PasteboardTypes::isOwnerReference(representation.type)) {
            continue;
        }
        flavors.push_back(PasteboardFlavor{representation.type, representation.data});
    }
    return flavors;
}

std::optional<std::string> PasteboardCopyEngine::htmlFromRTFData(std::string_view rtf) {
    const auto text = RtfReader::plainText(rtf);
    if (!text) return std::nullopt;
    std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body><p>";
    // Each character is replaced once in a single pass, so the ampersand of an entity just added
    // is not escaped again. Working byte by byte is sound in UTF-8, where the bytes of a
    // multi-byte character are all 0x80 or above and match none of these cases. A newline starts a
    // new paragraph: "a", newline, "b" gives two.
    for (const char c : *text) {
        switch (c) {
            case '&': html += "&amp;"; break;
            case '<': html += "&lt;"; break;
            case '>': html += "&gt;"; break;
            case '"': html += "&quot;"; break;
            case '\n': html += "</p>\n<p>"; break;
            default: html += c;
        }
    }
    html += "</p></body></html>\n";
    return html;
}

std::optional<std::string> PasteboardCopyEngine::decodeHTML(std::string_view bytes) {
    const bool littleEndian = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
    const bool bigEndian = bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF';
    if (!littleEndian && !bigEndian) {
        if (!core::text::isValidUTF8(bytes)) return std::nullopt;
        return std::string(bytes);
    }
    std::u16string units;
    // Starts behind the two mark bytes, so the mark is not part of the text; an odd last byte is
    // dropped. The bytes FF FE 41 00 give one unit, 0x41 | (0x00 << 8) = 0x41, the letter A.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        // Without the unsigned cast a byte such as 0xE9 would be negative where char is signed,
        // and its sign bits would spoil the combined unit.
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(static_cast<char16_t>(littleEndian ? (a | (b << 8)) : ((a << 8) | b)));
    }
    return core::text::toUTF8(units);
}

}  // namespace gleaner
