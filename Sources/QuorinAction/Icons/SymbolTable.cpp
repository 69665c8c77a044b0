/*
 * Translates symbol names into icon-theme names through one fixed table. A lookup yields a list of
 * candidates in order of preference, not a single answer, and the symbol's own name closes that
 * list, so a symbol missing from the table still gives something to try. The other queries report
 * only what the table holds. Nothing here checks whether a theme really has an icon; that is left
 * to the caller, which gets the names as its own strings.
 */
#include "QuorinAction/Icons/SymbolTable.hpp"

#include <map>

namespace app {

namespace {

// The comparator std::less<> lets find and contains take a string_view directly, without building
// a std::string for each lookup. Keys match whole and case-sensitively, and no suffix is stripped:
// "star" is mapped but "star.fill" is not, so every variant needs its own row.
const std::map<std::string, std::string, std::less<>>& table() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid; the language makes this initialization safe across threads. Several symbols may share
    // a theme name, as "pin" and "pin.fill" do, so the mapping cannot be reversed. Repeated
    // "trash" rows collapse into one entry, because a map holds each key once.
    static const std::map<std::string, std::string, std::less<>> entries = {
        // Built-in text actions.
        {"doc.on.doc", "edit-copy"},
        {"doc.on.clipboard", "edit-paste"},
        {"scissors", "edit-cut"},
        {"magnifyingglass", "system-search"},
        {"character.book.closed", "accessories-dictionary"},
        {"character.book.closed.fill", "accessories-dictionary"},
        {"equal.circle", "accessories-calculator"},
        {"equal.circle.fill", "accessories-calculator"},
        {"calendar.badge.plus", "x-office-calendar"},
        {"textformat", "format-text-bold"},
        {"number", "format-justify-left"},
        // The application's built-ins, AI actions and groups.
        {"link", "insert-link"},
        {"folder", "folder"},
        {"translate", "preferences-desktop-locale"},
        {"text.badge.plus", "insert-text"},
        {"sparkle", "emoji-symbols"},
        {"sparkles", "emoji-symbols"},
        {"sparkles.rectangle.stack", "emoji-symbols"},
        {"wand.and.stars", "tools-check-spelling"},
        {"safari.fill", "web-browser"},
        {"globe", "web-browser"},
        {"speaker.wave.2.fill", "audio-volume-high"},
        // Custom action kinds, extension packages and application rules.
        {"text.quote", "format-justify-left"},
        {"terminal.fill", "utilities-terminal"},
        {"curlybraces", "text-x-script"},
        {"shield", "security-high"},
        {"app.dashed", "application-x-executable"},
        {"trash", "user-trash"},
        {"lock", "changes-prevent"},
        // The icon view's own cases.
        {"star", "starred"},
        {"puzzlepiece.extension", "application-x-addon"},
        {"puzzlepiece.extension.fill", "application-x-addon"},
        {"questionmark.square", "dialog-question"},
        // The kit, toasts, cards and settings.
        {"gearshape", "emblem-system"},
        {"gearshape.fill", "emblem-system"},
        {"info.circle.fill", "dialog-information"},
        {"exclamationmark.triangle", "dialog-warning"},
        {"exclamationmark.triangle.fill", "dialog-warning"},
        {"checkmark", "object-select"},
        {"checkmark.circle.fill", "emblem-ok"},
        {"xmark.circle.fill", "window-close"},
        {"trash.circle.fill", "user-trash"},
        {"trash", "user-trash"},
        // The result card's header and file preview.
        {"xmark", "window-close"},
        {"pin", "view-pin"},
        {"pin.fill", "view-pin"},
        {"arrow.left.arrow.right", "object-flip-horizontal"},
        {"eye", "view-reveal"},
        {"chevron.right", "pan-end"},
        {"chevron.left", "pan-start"},
        {"chevron.up", "pan-up"},
        {"chevron.down", "pan-down"},
        {"chevron.up.chevron.down", "pan-down"},
        {"pencil", "document-edit"},
        {"pencil.circle.fill", "document-edit"},
        {"plus", "list-add"},
        {"plus.circle", "list-add"},
        {"plus.square.on.square", "tab-new"},
        {"arrow.down.circle", "folder-download"},
        {"arrow.up", "go-up"},
        {"arrow.up.circle.fill", "go-up"},
        {"arrow.up.right", "go-next"},
        {"arrow.up.doc", "document-send"},
        {"arrow.clockwise.circle", "view-refresh"},
        {"arrow.triangle.2.circlepath", "view-refresh"},
        {"arrow.triangle.2.circlepath.circle.fill", "view-refresh"},
        {"arrow.counterclockwise", "edit-undo"},
        {"arrowshape.turn.up.left", "edit-undo"},
        {"doc.text", "text-x-generic"},
        {"lock.shield", "security-high"},
        {"lock.shield.fill", "security-high"},
        {"checkmark.shield.fill", "security-high"},
        {"shield.checkered", "security-high"},
        {"eye.slash", "view-conceal"},
        {"ellipsis.circle", "view-more"},
        {"ellipsis", "view-more"},
        {"trash", "user-trash"},
        {"folder.badge.plus", "folder-new"},
        {"plus.square.on.square", "edit-copy"},
        {"square.stack.3d.up.fill", "view-grid"},
        {"square.grid.2x2", "view-app-grid"},
        {"app.fill", "application-x-executable"},
        {"slider.horizontal.3", "preferences-other"},
        {"command", "input-keyboard"},
        {"photo.on.rectangle", "image-x-generic"},
        {"photo.on.rectangle.angled", "image-x-generic"},
        {"hand.tap", "selection-mode"},
        {"hand.draw", "selection-mode"},
        {"hand.raised.square.fill", "dialog-warning"},
        {"bolt.fill", "system-run"},
        {"paintbrush.fill", "color-select"},
        {"circle.lefthalf.filled", "preferences-desktop-appearance"},
        {"menubar.rectangle", "view-paged"},
        {"asterisk.circle", "emblem-important"},
        // The General, About and Appearance pages.
        {"cursorarrow", "input-mouse"},
        {"keyboard", "input-keyboard"},
        {"questionmark.circle", "help-contents"},
        {"hand.raised", "security-medium"},
        {"sun.max.fill", "weather-clear"},
        {"moon.fill", "weather-clear-night"},
        {"text.alignleft", "format-justify-left"},
        {"text.aligncenter", "format-justify-center"},
        {"text.alignright", "format-justify-right"},
        // The Actions outline's package headers.
        {"shippingbox", "package-x-generic"},
        {"trash", "user-trash"},
    };
    return entries;
}

}  // namespace

// Returns three names for a mapped symbol and one for an unmapped one. "gearshape" gives
// "emblem-system-symbolic", "emblem-system", "gearshape"; "star.fill" gives just "star.fill". The
// order matters to a caller that takes the first name its theme can supply.
std::vector<std::string> SymbolTable::themeNames(std::string_view symbol) {
    // An empty symbol gives an empty list; without this return the fallback below would add an
    // empty name.
    if (symbol.empty()) return {};
    std::vector<std::string> names;
    if (const auto found = table().find(symbol); found != table().end()) {
        // The "-symbolic" form goes first: by icon-theme convention it is the monochrome variant,
        // which can be recolored to match the text. The plain name covers themes that lack it.
        names.push_back(found->second + "-symbolic");
        names.push_back(found->second);
    }
    // Added even after a match, so an icon stored under the symbol's own name can still be found.
    // For "folder", whose theme name is identical, the list therefore ends with "folder" twice.
    names.emplace_back(symbol);
    return names;
}

// False means only that no mapping exists; themeNames still returns the symbol itself for such a
// name, unless it is empty.
bool SymbolTable::contains(std::string_view symbol) { return table().contains(symbol); }

std::vector<std::string> SymbolTable::symbols() {
    std::vector<std::string> names;
    // Map order makes the result sorted by bytes and free of duplicates, whatever the order of the
    // rows: "app.dashed" comes before "app.fill" although other rows stand between them.
    for (const auto& [symbol, themeName] : table()) names.push_back(symbol);
    return names;
}

}  // namespace app
