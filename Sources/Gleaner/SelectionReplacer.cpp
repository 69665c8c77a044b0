/*
 * Replaces a selection in another application, first by an accessibility set and otherwise by a
 * paste. The paste path saves the clipboard when asked, writes the replacement, activates the
 * target, posts the chord, waits for the fetch, and then restores only if the clipboard still
 * holds the replacement. The order matters: the snapshot must precede the write, and activation
 * must precede the chord. The change count taken after the write links the later steps, as both
 * the wait and the restore check compare against it.
 */
#include "Gleaner/SelectionReplacer.hpp"

#include <algorithm>

#include "Gleaner/AppMatching.hpp"
#include "Gleaner/GleanerError.hpp"
#include "Gleaner/GleanerLogging.hpp"
#include "Gleaner/PasteboardPayloadWriter.hpp"
#include "Gleaner/PasteboardSnapshot.hpp"
#include "Gleaner/PasteboardTypes.hpp"
#include "Gleaner/RetrievalServices.hpp"
#include "Gleaner/SelectionRetrievalCoordinator.hpp"

namespace gleaner {
namespace {

bool hasText(const std::optional<std::string>& value) { return value && !value->empty(); }

/// The types whose fetch shows that the target took the replacement.
std::vector<std::string> contentTypes(const PasteboardItem& item) {
    // Markers are left out so that a fetch of one alone does not end the wait in `replace`.
    std::vector<std::string> types;
    for (const auto& representation : item.representations) {
        if (!PasteboardTypes::isMarker(representation.type)) types.push_back(representation.type);
    }
    return types;
}

}  // namespace

SelectionReplacer::SelectionReplacer(SelectionConfiguration configuration, std::shared_ptr<Clipboard> pasteboard,
                                     FocusedElementProvider focusedElementProvider,
                                     DirectAXReplacer directAXReplacer, KeyPoster keyPoster,
                                     AppActivator appActivator, FrontmostProvider frontmost, Sleeper sleep)
    : configuration_(std::move(configuration)),
      pasteboard_(std::move(pasteboard)),
      focusedElementProvider_(std::move(focusedElementProvider)),
      directAXReplacer_(std::move(directAXReplacer)),
      keyPoster_(std::move(keyPoster)),
      appActivator_(std::move(appActivator)),
      frontmost_(std::move(frontmost)),
      sleep_(std::move(sleep)) {
    // This default is the class's own and not a platform service, so it is set before the check
    // for missing services.
    if (!directAXReplacer_) directAXReplacer_ = &SelectionReplacer::defaultDirectAXReplacer;
    const bool needsPlatform = !pasteboard_ || !focusedElementProvider_ || !keyPoster_ || !appActivator_ ||
                               !frontmost_ || !sleep_;
    // With every dependency supplied, the platform's services are never created.
    if (!needsPlatform) return;
    const RetrievalServices platform = RetrievalServices::platformDefault();
    // Only the gaps are filled; whatever the caller passed stays.
    if (!pasteboard_) pasteboard_ = platform.clipboard;
    if (!focusedElementProvider_) focusedElementProvider_ = platform.focusedElement;
    if (!keyPoster_) keyPoster_ = platform.postKey;
    if (!appActivator_) appActivator_ = platform.activate;
    if (!frontmost_) frontmost_ = platform.frontmostApplication;
    if (!sleep_) sleep_ = platform.sleep;
}

void SelectionReplacer::replace(const std::string& text, const std::optional<std::string>& html,
                                const std::optional<std::string>& rtf, const std::vector<PasteboardFlavor>& flavors,
                                const std::optional<RunningApplication>& given, bool matchStyle,
                                bool restorePasteboard) const {
    // Without a given target the frontmost application is taken. There may be none, and then the
    // direct set and the activation are both skipped.
    const std::optional<RunningApplication> target = given ? given : (frontmost_ ? frontmost_() : std::nullopt);
    const std::optional<std::string> id = target ? target->bundleIdentifier : std::nullopt;
    const bool richDocument = AppMatching::isRichDocumentApp(id);
    const bool rich = hasText(html) || hasText(rtf);

    // The direct set carries plain text only, so HTML, RTF or flavors force a paste, as does a
    // rich-document application. Success returns before the clipboard is touched; a missing
    // element or a refused set falls through to the paste.
    if (!rich && !richDocument && flavors.empty() && target && focusedElementProvider_ && directAXReplacer_) {
        if (const AXElementRef element = focusedElementProvider_(*target)) {
            if (directAXReplacer_(element, text)) return;
        }
    }

    if (!pasteboard_) throw GleanerError::replacementFailed("no clipboard is available");
    Clipboard& clipboard = *pasteboard_;
    std::optional<PasteboardSnapshot> saved;
    if (restorePasteboard) {
        // Taken before the write, or it would hold the replacement instead of the user's data. An
        // incomplete snapshot throws while the clipboard is still unchanged.
        saved = PasteboardSnapshot::capture(clipboard);
        // Pasting over a clipboard that cannot be put back whole would lose the user's data.
        if (!saved->complete) throw GleanerError::replacementFailed("the clipboard could not be saved whole");
    }
    PasteboardItem item = PasteboardPayloadWriter::item(text, html, rtf, flavors, true);
    // The types and the text are read here because the item is moved into the write below; the
    // wait and the restore check need them later.
    const auto fetched = contentTypes(item);
    const auto writtenText = PasteboardTypes::text(item);
    clipboard.write({std::move(item)});
    // Read straight after the write, as the baseline by which later changes are recognised.
    const std::uint64_t written = clipboard.changeCount();

    // The replacement is already on the clipboard at this point, so a failed activation has to
    // undo the write before it throws.
    if (target && appActivator_ && !appActivator_(*target)) {
        // Pasting into whatever has the focus instead could put the text anywhere.
        GleanerLogging::log("SelectionReplacer: target application unavailable; not pasting");
        if (saved) saved->restore(clipboard, true);
        throw GleanerError::targetApplicationUnavailable();
    }
    if (const auto chord = pasteChord(configuration_, id, matchStyle); chord && keyPoster_) {
        keyPoster_(chord->keysym, chord->modifiers);
    }
    // Without a snapshot there is nothing to put back, so the call ends without waiting for the
    // fetch.
    if (!saved) return;

    const double delay = deliveryDelay(configuration_, id);
    if (delay <= 0) return;
    // X11 applications fetch the clipboard when they handle the chord, which may be late: the
    // user's clipboard comes back only once the target has taken the replacement.
    if (clipboard.waitForDelivery(written, fetched, deliveryCeiling)) {
        // The delay runs on top of the wait: 0.25 s by default, 0.35 s for a rich-document
        // application. The other branch has already used up the 2 s ceiling and does not sleep.
        if (sleep_) sleep_(delay);
    } else {
        GleanerLogging::log("SelectionReplacer: the target did not fetch the replacement in time; restoring");
    }

    // An equal count means nobody has written since.
    bool untouched = clipboard.changeCount() == written;
    if (!untouched) {
        // A clipboard manager takes the clipboard over after every write; that is no mutation
        // as long as it still holds what was written.
        const auto owner = clipboard.owner();
        // Both conditions are needed. If the count went from 7 to 8 because a clipboard manager
        // took over the same text, the restore goes ahead; if the user copied something else
        // meanwhile, the text differs and their copy is kept. An unknown owner counts as a change.
        untouched = owner && (owner->isSelf || AppMatching::isClipboardManager(owner->processName)) &&
                    PasteboardTypes::text(clipboard) == writtenText;
    }
    if (untouched) {
        saved->restore(clipboard, true);
        GleanerLogging::log("SelectionReplacer: restored original pasteboard contents");
    } else {
        GleanerLogging::log("SelectionReplacer: pasteboard was mutated during delivery; skipping restore");
    }
}

std::optional<SelectionReplacer::Chord> SelectionReplacer::pasteChord(
    const SelectionConfiguration& configuration, const std::optional<std::string>& bundleIdentifier,
    bool matchStyle) {
    const auto keysym = SelectionRetrievalCoordinator::keysymForVirtualKey(configuration.pasteVirtualKey);
    if (!keysym) return std::nullopt;
    std::uint32_t modifiers = controlMask;
    // Terminals are tested first, so `matchStyle` makes no difference to them.
    if (AppMatching::isTerminal(bundleIdentifier)) {
        modifiers |= shiftMask;
    } else if (matchStyle) {
        // The prefix covers ids such as "libreoffice-writer"; the comparison is case-sensitive.
        const bool libreOffice = bundleIdentifier && bundleIdentifier->starts_with("libreoffice");
        modifiers |= libreOffice ? (shiftMask | altMask) : shiftMask;
    }
    return Chord{*keysym, modifiers};
}

double SelectionReplacer::deliveryDelay(const SelectionConfiguration& configuration,
                                        const std::optional<std::string>& bundleIdentifier) {
    const double delay = configuration.pasteboardDeliveryRestoreDelay;
    // For a rich-document application 0.25 becomes 0.35 while 0.5 stays 0.5; other applications
    // get the configured value, even zero.
    return AppMatching::isRichDocumentApp(bundleIdentifier) ? std::max(delay, richDocumentDelay) : delay;
}

bool SelectionReplacer::defaultDirectAXReplacer(const AXElementRef& element, const std::string& text) {
    // False for a null element or a refused set is what sends `replace` on to the paste.
    if (!element || !element->setSelectedText(text)) return false;
    GleanerLogging::log("SelectionReplacer: successfully set kAXSelectedTextAttribute directly");
    return true;
}

}  // namespace gleaner
