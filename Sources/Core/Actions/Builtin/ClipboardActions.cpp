/*
 * Maps copy, cut and paste to result values that describe what is to be done. Copy and cut are
 * enabled by non-empty text and share a chrome that requires a live selection; paste is enabled in
 * any context and ignores it. The perform() methods do not test for empty text themselves, so that
 * decision rests with isEnabled().
 */
#include "Core/Actions/Builtin/ClipboardActions.hpp"

#include "Core/System/Localization.hpp"

namespace core {

namespace {

ActionChrome liveSelectionChrome() {
    ActionChrome::Fields fields;
    fields.requiresLiveSelection = true;
    return ActionChrome(fields);
}

}  // namespace

std::string CopyAction::title() const { return L("Copy"); }
ActionIcon CopyAction::icon() const { return ActionIcon::text(title()); }
ActionChrome CopyAction::chrome() const { return liveSelectionChrome(); }
bool CopyAction::isEnabled(const ActionContext& context) const { return !context.selection.text.empty(); }

ActionResult CopyAction::perform(const ActionContext& context) const {
    const auto& selection = context.selection;
    // Text alone needs only the plain result. A single rich form, be it HTML, RTF or a flavor, is
    // enough to send everything together, so that formatting survives the copy.
    if (!selection.html && !selection.rtf && selection.flavors.empty()) return result::Copy{selection.text};
    return result::CopyContent{
        RichPasteboardPayload{selection.text, selection.rtf, selection.html, selection.flavors}};
}

std::string CutAction::title() const { return L("Cut"); }
ActionIcon CutAction::icon() const { return ActionIcon::text(title()); }
ActionChrome CutAction::chrome() const { return liveSelectionChrome(); }
bool CutAction::isEnabled(const ActionContext& context) const { return !context.selection.text.empty(); }
ActionResult CutAction::perform(const ActionContext& context) const {
    return result::Cut{context.selection.text};
}

std::string PasteAction::title() const { return L("Paste"); }
ActionIcon PasteAction::icon() const { return ActionIcon::text(title()); }
bool PasteAction::isEnabled(const ActionContext&) const { return true; }
ActionResult PasteAction::perform(const ActionContext&) const { return result::SimulatePaste{}; }

}  // namespace core
