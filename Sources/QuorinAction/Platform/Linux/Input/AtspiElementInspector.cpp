#include "QuorinAction/Platform/Linux/Input/AtspiElementInspector.hpp"

#include <atspi/atspi.h>

#include <deque>

#include "Gleaner/TextSanitizer.hpp"
#include "QuorinAction/Platform/Linux/Input/AtspiElement.hpp"
#include "QuorinAction/Platform/Linux/Input/AtspiObjectRef.hpp"

namespace app {
namespace {

constexpr int focusSearchLimit = 2000;  // objects examined when no focus event named the element
constexpr int webAreaSearchDepth = 6;
constexpr std::string_view applicationRole = "AXApplication";
// Cells of a spreadsheet's selection read one by one (a few messages each); a larger range,
// such as whole columns, is left to the copy.
constexpr int selectedCellLimit = 256;

using Ref = AtspiObjectRef;

// Breadth first from the application's active window: the focused object, bounded.
Ref findFocused(AtspiAccessible* app, double timeout) {
    std::deque<Ref> queue;
    auto frames = AtspiElement::readChildren(app, timeout);
    for (auto* frame : frames) {
        Ref owned(frame);
        if (AtspiElement::hasState(frame, ATSPI_STATE_ACTIVE, timeout)) {
            queue.push_front(std::move(owned));
        } else {
            queue.push_back(std::move(owned));
        }
    }
    int examined = 0;
    while (!queue.empty() && examined++ < focusSearchLimit) {
        Ref current = std::move(queue.front());
        queue.pop_front();
        if (!AtspiConnection::beginMessage(timeout)) return {};
        if (AtspiElement::hasState(current.object, ATSPI_STATE_FOCUSED, timeout)) return current;
        for (auto* child : AtspiElement::readChildren(current.object, timeout)) queue.emplace_back(child);
    }
    return {};
}

Ref findFirstChild(const std::string& role, AtspiAccessible* element, int maxDepth, double timeout) {
    if (maxDepth < 0 || !element) return {};
    if (AtspiElement::readRole(element, timeout) == role) return Ref::adding(element);
    if (maxDepth == 0) return {};
    Ref hit;
    for (auto* child : AtspiElement::readChildren(element, timeout)) {
        Ref owned(child);
        if (!hit) hit = findFirstChild(role, child, maxDepth - 1, timeout);
    }
    return hit;
}

Ref activeFrame(AtspiAccessible* app, double timeout) {
    Ref active;
    for (auto* frame : AtspiElement::readChildren(app, timeout)) {
        Ref owned(frame);
        if (!active && AtspiElement::hasState(frame, ATSPI_STATE_ACTIVE, timeout)) active = std::move(owned);
    }
    return active;
}

struct Selection {
    std::optional<std::string> selectedText;
    std::optional<std::string> value;
    std::optional<gleaner::AXValue> range;
    std::optional<core::Rect> bounds;
};

Selection readSelection(AtspiAccessible* object, double timeout) {
    Selection selection;
    if (!AtspiConnection::beginMessage(timeout, object)) return selection;
    AtspiText* text = atspi_accessible_get_text_iface(object);
    if (!text) return selection;
    // The interface is the object itself; the caller's reference keeps it alive.
    g_object_unref(text);
    GError* error = nullptr;
    if (!AtspiConnection::beginMessage(timeout)) return selection;
    gchar* all = atspi_text_get_text(text, 0, -1, &error);
    if (!error && all) selection.value = std::string(all);
    g_free(all);
    if (error) g_clear_error(&error);

    if (!AtspiConnection::beginMessage(timeout)) return selection;
    const gint count = atspi_text_get_n_selections(text, &error);
    if (error) g_clear_error(&error);
    if (count < 1 || !AtspiConnection::beginMessage(timeout)) return selection;
    AtspiRange* range = atspi_text_get_selection(text, 0, &error);
    if (error) g_clear_error(&error);
    if (!range) return selection;
    const gint start = range->start_offset, end = range->end_offset;
    g_free(range);
    if (end <= start) return selection;

    if (selection.value) {
        const auto location = AtspiElementInspector::utf16Offset(*selection.value, start);
        const auto stop = AtspiElementInspector::utf16Offset(*selection.value, end);
        selection.range = gleaner::AXValue{gleaner::TextRange{location, stop - location}};
    }
    if (!AtspiConnection::beginMessage(timeout)) return selection;
    gchar* selected = atspi_text_get_text(text, start, end, &error);
    if (!error && selected) selection.selectedText = std::string(selected);
    g_free(selected);
    if (error) g_clear_error(&error);

    if (!AtspiConnection::beginMessage(timeout)) return selection;
    AtspiRect* rect = atspi_text_get_range_extents(text, start, end, ATSPI_COORD_TYPE_SCREEN, &error);
    if (error) g_clear_error(&error);
    if (rect && rect->width > 0 && rect->height > 0) {
        selection.bounds = core::Rect{{double(rect->x), double(rect->y)}, {double(rect->width), double(rect->height)}};
    }
    g_free(rect);
    return selection;
}

// The selected cells of a table that is a spreadsheet's grid, as the spreadsheet's copy gives
// them as text. A table anywhere else (a file list, a tree) selects rows of items, not text.
// Nothing unless every cell was read: a range with a cell left out would be another text.
std::optional<std::string> readSelectedCells(AtspiAccessible* table, double timeout) {
    if (!AtspiConnection::beginMessage(timeout, table)) return std::nullopt;
    Ref document(atspi_accessible_get_parent(table, nullptr));
    if (!document || AtspiElement::readRoleName(document.object, timeout) != "document spreadsheet") {
        return std::nullopt;
    }
    if (!AtspiConnection::beginMessage(timeout)) return std::nullopt;
    AtspiSelection* selection = atspi_accessible_get_selection_iface(table);
    AtspiTable* grid = atspi_accessible_get_table_iface(table);
    // Both interfaces are the object itself; the caller's reference keeps it alive.
    if (selection) g_object_unref(selection);
    if (grid) g_object_unref(grid);
    if (!selection || !grid) return std::nullopt;
    GError* error = nullptr;
    if (!AtspiConnection::beginMessage(timeout)) return std::nullopt;
    const gint count = atspi_selection_get_n_selected_children(selection, &error);
    if (error || count < 1 || count > selectedCellLimit || !AtspiConnection::beginMessage(timeout)) {
        g_clear_error(&error);
        return std::nullopt;
    }
    const gint columns = atspi_table_get_n_columns(grid, &error);
    if (error || columns < 1) {
        g_clear_error(&error);
        return std::nullopt;
    }
    std::vector<AtspiElementInspector::Cell> cells;
    for (gint i = 0; i < count; ++i) {
        if (!AtspiConnection::beginMessage(timeout)) return std::nullopt;
        Ref cell(atspi_selection_get_selected_child(selection, i, &error));
        if (error || !cell || !AtspiConnection::beginMessage(timeout)) {
            g_clear_error(&error);
            return std::nullopt;
        }
        const gint index = atspi_accessible_get_index_in_parent(cell.object, &error);
        if (error || index < 0 || !AtspiConnection::beginMessage(timeout)) {
            g_clear_error(&error);
            return std::nullopt;
        }
        AtspiText* text = atspi_accessible_get_text_iface(cell.object);
        if (!text) return std::nullopt;
        g_object_unref(text);
        if (!AtspiConnection::beginMessage(timeout)) return std::nullopt;
        gchar* content = atspi_text_get_text(text, 0, -1, &error);
        const bool read = !error && content;
        std::string value = read ? content : "";
        g_free(content);
        g_clear_error(&error);
        if (!read) return std::nullopt;
        cells.push_back({index / columns, index % columns, std::move(value)});
    }
    return AtspiElementInspector::cellsText(cells);
}

Ref applicationOf(AtspiAccessible* object, double timeout) {
    if (!AtspiConnection::beginMessage(timeout)) return {};
    return Ref(atspi_accessible_get_application(object, nullptr));
}

struct Focus {
    Ref app, focused;
    bool searched = false;  // the process's tree was searched: no focus event named the element
    bool skipped = false;   // the process is known to offer no text: nothing was searched
};

// The object the focus events named, while it still holds the focus in the process (any process
// when none is named); else the process's application searched for its focused descendant.
// The application of a named object is not looked up (a walk to the top, a message or two a
// level): the caller's walk up from the focus passes it. On the connection's thread.
Focus focusOf(AtspiConnection& connection, std::optional<pid_t> pid, double timeout,
              const AtspiTextlessProcesses& textless) {
    Focus focus;
    if (AtspiAccessible* tracked = connection.trackedFocus()) {
        Ref candidate = Ref::adding(tracked);
        if (AtspiElement::hasState(tracked, ATSPI_STATE_FOCUSED, timeout) &&
            (!pid || AtspiElement::readProcessId(tracked, timeout) == pid)) {
            focus.focused = std::move(candidate);
        }
    }
    if (!focus.focused && pid) {
        focus.app = Ref(AtspiElement::readApplicationOfProcess(*pid, timeout));
        focus.skipped = textless.isTextless(*pid);
        if (focus.app && !focus.skipped) {
            focus.focused = findFocused(focus.app.object, timeout);
            focus.searched = true;
        }
    }
    return focus;
}

// The snapshot as raw objects, built on the connection's thread.
struct RawTarget {
    explicit RawTarget(std::shared_ptr<AtspiConnection> owner) : connection(std::move(owner)) {}
    // The caller may drop a late snapshot on its own thread: the objects go back to the
    // connection's thread.
    ~RawTarget() {
        for (Ref* ref : {&app, &focused, &webArea}) connection->unrefLater(ref->release());
    }
    std::shared_ptr<AtspiConnection> connection;
    Ref app, focused, webArea;
    gleaner::AXElementInspector::Target fields;
};

}  // namespace

AtspiElementInspector::AtspiElementInspector(std::shared_ptr<AtspiConnection> connection, ActiveProcess activeProcess,
                                             double timeout, int ancestorDepth,
                                             std::shared_ptr<AtspiTextlessProcesses> textless)
    : connection_(std::move(connection)),
      activeProcess_(std::move(activeProcess)),
      timeout_(timeout),
      ancestorDepth_(ancestorDepth < 0 ? 0 : ancestorDepth),
      textless_(textless ? std::move(textless) : std::make_shared<AtspiTextlessProcesses>()) {}

bool AtspiElementInspector::isTextEvidenceRole(const std::optional<std::string>& role) {
    return role && (*role == "AXTextField" || *role == "AXTextArea" || *role == "AXSearchField" || *role == "AXComboBox");
}

std::int64_t AtspiElementInspector::utf16Offset(std::string_view utf8, std::int64_t codePoints) {
    std::int64_t units = 0;
    std::int64_t seen = 0;
    for (std::size_t i = 0; i < utf8.size() && seen < codePoints;) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 4;
        units += length == 4 ? 2 : 1;
        i += length;
        ++seen;
    }
    return units;
}

std::optional<std::string> AtspiElementInspector::cellsText(const std::vector<Cell>& cells) {
    if (cells.empty()) return std::nullopt;
    // One cell reads as it stands. In a range a line break in a cell reads as a space, as the
    // spreadsheet's copy gives it, so that each row stays one line.
    if (cells.size() == 1) return cells.front().text;
    const auto oneLine = [](const std::string& cell) {
        std::string line;
        for (std::size_t i = 0; i < cell.size(); ++i) {
            if (cell[i] == '\r' && i + 1 < cell.size() && cell[i + 1] == '\n') continue;
            line += cell[i] == '\n' || cell[i] == '\r' ? ' ' : cell[i];
        }
        return line;
    };
    std::string text;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) {
            const Cell& before = cells[i - 1];
            // Cells come in reading order; any other order says the indices are not a grid's.
            if (cells[i].row < before.row || (cells[i].row == before.row && cells[i].column <= before.column)) {
                return std::nullopt;
            }
            text += cells[i].row == before.row ? '\t' : '\n';
        }
        text += oneLine(cells[i].text);
    }
    return text;
}

gleaner::AXElementInspector::Target AtspiElementInspector::inspect() { return inspect(true); }

gleaner::AXElementInspector::Target AtspiElementInspector::inspectFocus() { return inspect(false); }

gleaner::AXElementInspector::Target AtspiElementInspector::inspect(bool searchWindowPastKnownFocus) {
    if (!connection_->isAvailable()) return {};
    const auto pid = activeProcess_ ? activeProcess_() : std::nullopt;
    const double timeout = timeout_;
    const int depth = ancestorDepth_;
    auto connection = connection_;
    auto raw = connection_->call<std::shared_ptr<RawTarget>>(timeout, [connection, pid, timeout, depth,
                                                                        searchWindowPastKnownFocus,
                                                                        textless = textless_] {
        auto target = std::make_shared<RawTarget>(connection);
        auto found = focusOf(*connection, pid, timeout, *textless);
        target->app = std::move(found.app);
        target->focused = std::move(found.focused);
        if (!target->app && !target->focused) return target;

        auto& fields = target->fields;
        bool wholeChainRead = false;  // the walk reached the application: no web area holds the focus
        if (target->focused) {
            AtspiAccessible* focused = target->focused.object;
            fields.role = AtspiElement::readRole(focused, timeout);
            if (fields.role == webAreaRole) target->webArea = Ref::adding(focused);
            // The walk passes the focus's application, when no search found it first.
            if (!target->app && fields.role == applicationRole) target->app = Ref::adding(focused);
            Ref current = Ref::adding(focused);
            for (int step = 0; step < depth; ++step) {
                if (!AtspiConnection::beginMessage(timeout)) break;
                Ref parent(atspi_accessible_get_parent(current.object, nullptr));
                if (!parent || parent.object == current.object) {
                    wholeChainRead = true;
                    break;
                }
                if (const auto role = AtspiElement::readRole(parent.object, timeout)) {
                    fields.parentRoles.insert(*role);
                    fields.containedInRoles.insert(*role);
                    if (!target->webArea && *role == webAreaRole) target->webArea = Ref::adding(parent.object);
                    if (!target->app && *role == applicationRole) target->app = Ref::adding(parent.object);
                }
                current = std::move(parent);
            }
            // A chain longer than the walk, or one that did not answer its roles.
            if (!target->app) target->app = applicationOf(focused, timeout);
        }
        if (!target->app) {
            // The focus of no application known: nothing of it is told.
            fields = {};
            target->webArea = Ref{};
            return target;
        }
        Selection selection;
        if (target->focused) selection = readSelection(target->focused.object, timeout);
        if (target->focused && fields.role == "AXTable" && !gleaner::TextSanitizer::isSelectionText(selection.selectedText)) {
            selection.selectedText = readSelectedCells(target->focused.object, timeout);
        }
        if (!gleaner::TextSanitizer::isSelectionText(selection.selectedText)) {
            // A browser's focused document reads its selection as an embedded object; the text
            // is in the object that reported the selection change, when it is of this process.
            // Held: an event during the reads below may replace the tracked object.
            const Ref source = Ref::adding(connection->trackedSelectionSource());
            if (source && source.object != target->focused.object &&
                (!pid || AtspiElement::readProcessId(source.object, timeout) == pid)) {
                auto other = readSelection(source.object, timeout);
                if (gleaner::TextSanitizer::isSelectionText(other.selectedText)) selection = std::move(other);
            }
        }
        // The window's web area is looked for only when no selection was read: the search asks
        // every object of the window's upper levels, hundreds of calls in an office suite.
        const bool windowWanted = !target->webArea && !isTextEvidenceRole(fields.role) && !found.skipped &&
                                  !gleaner::TextSanitizer::isSelectionText(selection.selectedText);
        const bool windowSearched = windowWanted && (searchWindowPastKnownFocus || !wholeChainRead);
        if (windowSearched) {
            if (Ref window = activeFrame(target->app.object, timeout)) {
                target->webArea = findFirstChild(webAreaRole, window.object, webAreaSearchDepth, timeout);
            }
        }
        if (found.searched) {
            // Learnt only where the tree had to be searched: an application whose focus events
            // name its text objects costs little to ask.
            const bool text = (target->focused && (selection.value || isTextEvidenceRole(fields.role))) ||
                              target->webArea || selection.selectedText;
            if (text) {
                textless->noteText(*pid);
            } else if (windowSearched) {
                // A window left unsearched may still hold a page.
                textless->noteMiss(*pid);
            }
        }
        fields.selectedText = std::move(selection.selectedText);
        fields.value = std::move(selection.value);
        fields.selectedTextRange = selection.range;
        fields.bounds = selection.bounds;
        return target;
    });
    if (!raw || !*raw) return {};
    auto& built = **raw;
    Target target = std::move(built.fields);
    target.focusedApp = built.app ? std::make_shared<AtspiElement>(connection_, built.app.release()) : nullptr;
    target.focusedElement =
        built.focused ? std::make_shared<AtspiElement>(connection_, built.focused.release()) : nullptr;
    target.webArea = built.webArea ? std::make_shared<AtspiElement>(connection_, built.webArea.release()) : nullptr;
    return target;
}

bool AtspiElementInspector::focusIsEditableText(pid_t pid) const {
    if (!connection_->isAvailable()) return false;
    auto connection = connection_;
    const auto answer = connection_->call<bool>(timeout_, [connection, pid, timeout = timeout_,
                                                           textless = textless_] {
        const auto focus = focusOf(*connection, pid, timeout, *textless);
        return focus.focused && AtspiElement::hasState(focus.focused.object, ATSPI_STATE_EDITABLE, timeout);
    });
    return answer.value_or(false);
}

gleaner::AXElementRef AtspiElementInspector::applicationElement(pid_t pid) const {
    if (!connection_->isAvailable()) return nullptr;
    auto app = connection_->call<AtspiAccessible*>(timeout_, [pid, timeout = timeout_] {
        return AtspiElement::readApplicationOfProcess(pid, timeout);
    });
    if (!app || !*app) return nullptr;
    return std::make_shared<AtspiElement>(connection_, *app);
}

}  // namespace app
