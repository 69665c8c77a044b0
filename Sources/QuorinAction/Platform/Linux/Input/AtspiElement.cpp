/*
 * Reads and presses objects in another application's accessibility tree through libatspi. An
 * instance method hands a reader to `read`, which runs it on the connection's thread and waits for
 * the answer within the element's time-out. The static `read...` helpers and `hasState` do the
 * message work and must already be inside such a job; they take the raw object and the time-out so
 * that other jobs can share them. Raw objects returned by the helpers carry a reference, which the
 * caller drops or passes to a new element. Shortcuts go one step further: the binding text is read
 * in a job and then parsed without any message.
 */
#include "QuorinAction/Platform/Linux/Input/AtspiElement.hpp"

#include <atspi/atspi.h>

#include "Core/System/Text.hpp"
#include "Gleaner/AccessibilityRoles.hpp"
#include "QuorinAction/Platform/Linux/Input/AtspiObjectRef.hpp"

namespace app {
namespace {

// Takes ownership of both arguments, so a caller frees neither. An error wins over a text that
// came with it, and an empty text is still an answer, unlike null.
std::optional<std::string> takeString(gchar* text, GError* error) {
    if (error) {
        g_error_free(error);
        g_free(text);
        return std::nullopt;
    }
    if (!text) return std::nullopt;
    std::string result(text);
    g_free(text);
    return result;
}

void clear(GError* error) {
    if (error) g_error_free(error);
}

// GTK's accelerator names and Qt's portable key-sequence names of the modifiers.
std::uint64_t modifierBit(const std::string& name, bool& control) {
    // Case is folded first, so GTK's "Control" and Qt's "Ctrl" meet in the same comparisons.
    const auto lower = core::text::lowercasedRoot(name);
    // Control sets the flag and adds no bit, because a mask of 0 has to mean Control alone.
    if (lower == "control" || lower == "ctrl" || lower == "primary" || lower == "ctl") {
        control = true;
        return 0;
    }
    if (lower == "shift") return 1;
    if (lower == "alt" || lower == "mod1" || lower == "meta") return 2;
    return 4;  // Super, Hyper, Mod4 and anything else
}

}  // namespace

AtspiElement::AtspiElement(std::shared_ptr<AtspiConnection> connection, AtspiAccessible* object)
    : connection_(std::move(connection)), object_(object) {}

AtspiElement::~AtspiElement() {
    // The last owner may let go on any thread, so the reference is handed to the connection
    // instead of being dropped here.
    connection_->unrefLater(object_);
}

std::shared_ptr<AtspiElement> AtspiElement::wrap(const std::shared_ptr<AtspiConnection>& connection,
                                                 AtspiAccessible* object) {
    if (!object) return nullptr;
    // The constructor takes over one reference. Adding it here leaves the caller's own reference
    // untouched.
    return std::make_shared<AtspiElement>(connection, static_cast<AtspiAccessible*>(g_object_ref(object)));
}

// Runs one reader as a job on the connection's thread and blocks for its answer. The time-out is
// loaded once, so a concurrent `setMessagingTimeout` cannot give the wait and the reader different
// limits.
template <class T>
std::optional<T> AtspiElement::read(std::function<std::optional<T>(AtspiAccessible*, double)> reader) {
    const double timeout = timeout_.load();
    auto answer = connection_->call<std::optional<T>>(
        timeout, [object = object_, timeout, reader = std::move(reader)] {
            // Notes the object's application, so that its connection is this thread's.
            AtspiConnection::beginMessage(timeout, object);
            return reader(object, timeout);
        });
    // The outer optional is empty when the job gave no answer, the inner one when the reader found
    // nothing. Callers see both as nothing.
    return answer ? *answer : std::nullopt;
}

std::optional<std::string> AtspiElement::readName(AtspiAccessible* object, double timeout) {
    if (!AtspiConnection::beginMessage(timeout, object)) return std::nullopt;
    GError* error = nullptr;
    gchar* name = atspi_accessible_get_name(object, &error);
    return takeString(name, error);
}

std::optional<std::string> AtspiElement::readRoleName(AtspiAccessible* object, double timeout) {
    if (!AtspiConnection::beginMessage(timeout, object)) return std::nullopt;
    GError* error = nullptr;
    gchar* name = atspi_accessible_get_role_name(object, &error);
    return takeString(name, error);
}

// Nothing means the role name could not be read; a name that was read but has no counterpart gives
// the unknown role. The two stay apart so that a silent application is not taken for one with an
// odd object.
std::optional<std::string> AtspiElement::readRole(AtspiAccessible* object, double timeout) {
    const auto name = readRoleName(object, timeout);
    if (!name) return std::nullopt;
    if (const auto role = gleaner::AccessibilityRoles::fromAtspiRoleName(*name)) return std::string(*role);
    return std::string(gleaner::AccessibilityRoles::unknown);
}

std::optional<pid_t> AtspiElement::readProcessId(AtspiAccessible* object, double timeout) {
    if (!AtspiConnection::beginMessage(timeout, object)) return std::nullopt;
    GError* error = nullptr;
    const guint pid = atspi_accessible_get_process_id(object, &error);
    // Only the error tells a failed read, since the number itself is returned as it comes.
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    return static_cast<pid_t>(pid);
}

AtspiAccessible* AtspiElement::readApplicationOfProcess(pid_t pid, double timeout) {
    if (!AtspiConnection::beginMessage(timeout)) return nullptr;
    AtspiObjectRef desktop(atspi_get_desktop(0));
    if (!desktop) return nullptr;
    AtspiObjectRef found;
    // Applications are the desktop's children. The limit is raised from the default 256 because a
    // match beyond it would be missed.
    for (auto* app : readChildren(desktop.object, timeout, 1024)) {
        AtspiObjectRef owned(app);
        // The loop runs on after a match, since each child came with a reference that must be
        // taken over. Testing `found` first spares the remaining applications the process id
        // message.
        if (!found && readProcessId(app, timeout) == pid) found = std::move(owned);
    }
    return found.release();
}

// Reads the binding of action 0 only, the same action that `press` performs. The count is asked
// first, so an object without actions is not asked for a binding.
std::optional<std::string> AtspiElement::readKeyBinding(AtspiAccessible* object, double timeout) {
    if (!AtspiConnection::beginMessage(timeout, object)) return std::nullopt;
    AtspiAction* action = atspi_accessible_get_action_iface(object);
    if (!action) return std::nullopt;
    std::optional<std::string> binding;
    if (AtspiConnection::beginMessage(timeout)) {
        GError* error = nullptr;
        const gint count = atspi_action_get_n_actions(action, &error);
        clear(error);
        if (count > 0 && AtspiConnection::beginMessage(timeout)) {
            error = nullptr;
            binding = takeString(atspi_action_get_key_binding(action, 0, &error), error);
        }
    }
    g_object_unref(action);
    return binding;
}

// False also stands for a state that could not be read. A caller that must tell the two apart
// needs an optional answer, as `isEnabled` gives.
bool AtspiElement::hasState(AtspiAccessible* object, int state, double timeout) {
    if (!AtspiConnection::beginMessage(timeout, object)) return false;
    // States change without the cache hearing of it when events are off; read them afresh.
    atspi_accessible_clear_cache(object);
    AtspiStateSet* states = atspi_accessible_get_state_set(object);
    if (!states) return false;
    const bool contained = atspi_state_set_contains(states, static_cast<AtspiStateType>(state));
    g_object_unref(states);
    return contained;
}

// The caller owns one reference of each object returned. The list may be short: it ends at `limit`
// or when the deadline passes, and is empty when the count fails.
std::vector<AtspiAccessible*> AtspiElement::readChildren(AtspiAccessible* object, double timeout, int limit) {
    std::vector<AtspiAccessible*> children;
    if (!AtspiConnection::beginMessage(timeout, object)) return children;
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(object, &error);
    if (error) {
        g_error_free(error);
        return children;
    }
    for (gint i = 0; i < count && i < limit; ++i) {
        if (!AtspiConnection::beginMessage(timeout)) break;
        error = nullptr;
        AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, &error);
        // A child that fails is left out and the rest are still read, so a position in the result
        // need not be the child's index in its parent.
        clear(error);
        if (child) {
            // Called to note the child's application; the result is not needed, as a child already
            // fetched is kept and the next pass checks the deadline again.
            AtspiConnection::beginMessage(timeout, child);
            children.push_back(child);
        }
    }
    return children;
}

// Reads the first selection only: its count, its range, then the text between the offsets, with
// the deadline checked before each message.
std::optional<std::string> AtspiElement::selectedText() {
    return read<std::string>([](AtspiAccessible* object, double timeout) -> std::optional<std::string> {
        if (!AtspiConnection::beginMessage(timeout)) return std::nullopt;
        AtspiText* text = atspi_accessible_get_text_iface(object);
        if (!text) return std::nullopt;
        // The interface shares the object's reference count.
        g_object_unref(text);
        GError* error = nullptr;
        if (atspi_text_get_n_selections(text, &error) < 1 || error) {
            clear(error);
            return std::nullopt;
        }
        if (!AtspiConnection::beginMessage(timeout)) return std::nullopt;
        AtspiRange* range = atspi_text_get_selection(text, 0, &error);
        if (!range || error) {
            clear(error);
            if (range) g_free(range);
            return std::nullopt;
        }
        const gint start = range->start_offset, end = range->end_offset;
        g_free(range);
        // An empty or reversed range is a bare caret, not a selection, and answers nothing.
        if (end <= start || !AtspiConnection::beginMessage(timeout)) return std::nullopt;
        return takeString(atspi_text_get_text(text, start, end, &error), error);
    });
}

// Expects this element to be an application, whose children are its windows. The search goes level
// by level and returns the first menu bar met.
gleaner::AXElementRef AtspiElement::menuBar() {
    auto connection = connection_;
    auto found = read<AtspiAccessible*>([](AtspiAccessible* app, double timeout) -> std::optional<AtspiAccessible*> {
        // The menu bar of the active window first, then of any other; it sits a few levels down.
        auto frames = readChildren(app, timeout);
        // The partition is stable, so the windows that are not active keep their order behind the
        // active one.
        std::stable_partition(frames.begin(), frames.end(),
                              [&](AtspiAccessible* frame) { return hasState(frame, ATSPI_STATE_ACTIVE, timeout); });
        AtspiAccessible* bar = nullptr;
        std::vector<AtspiAccessible*> level = frames;
        // Depth 0 is the windows themselves, so a bar is found at most three levels below a
        // window.
        for (int depth = 0; depth < 4 && !bar && !level.empty(); ++depth) {
            std::vector<AtspiAccessible*> next;
            for (auto* candidate : level) {
                if (!bar && AtspiConnection::beginMessage(timeout) &&
                    atspi_accessible_get_role(candidate, nullptr) == ATSPI_ROLE_MENU_BAR) {
                    // The bar gets a reference of its own, because the candidate's is dropped at
                    // the end of this pass.
                    bar = static_cast<AtspiAccessible*>(g_object_ref(candidate));
                }
                // Children of the last level are not fetched, as no pass would look at them. Once
                // the bar is found the loop goes on only to drop references.
                if (!bar && depth < 3) {
                    auto children = readChildren(candidate, timeout, 32);
                    next.insert(next.end(), children.begin(), children.end());
                }
                g_object_unref(candidate);
            }
            level = std::move(next);
        }
        // Objects are left here when the bar was not the first of its level: the children of the
        // candidates before it were already collected.
        for (auto* rest : level) g_object_unref(rest);
        if (!bar) return std::nullopt;
        return bar;
    });
    if (!found) return nullptr;
    return std::make_shared<AtspiElement>(connection, *found);
}

std::optional<std::vector<gleaner::AXElementRef>> AtspiElement::children() {
    auto objects = read<std::vector<AtspiAccessible*>>(
        [](AtspiAccessible* object, double timeout) -> std::optional<std::vector<AtspiAccessible*>> {
            return readChildren(object, timeout);
        });
    if (!objects) return std::nullopt;
    std::vector<gleaner::AXElementRef> elements;
    elements.reserve(objects->size());
    // The reference from `readChildren` passes to the element, so none is added as `wrap` does.
    for (auto* child : *objects) elements.push_back(std::make_shared<AtspiElement>(connection_, child));
    return elements;
}

std::optional<std::string> AtspiElement::title() {
    return read<std::string>(readName);
}

std::optional<std::string> AtspiElement::identifier() {
    return read<std::string>([](AtspiAccessible* object, double timeout) -> std::optional<std::string> {
        if (!AtspiConnection::beginMessage(timeout)) return std::nullopt;
        GError* error = nullptr;
        auto id = takeString(atspi_accessible_get_accessible_id(object, &error), error);
        // An application that sets no id answers an empty string, which would otherwise match as
        // an identifier.
        if (id && id->empty()) return std::nullopt;
        return id;
    });
}

std::optional<AtspiElement::Shortcut> AtspiElement::shortcut() {
    const auto binding = read<std::string>(readKeyBinding);
    return binding ? parseKeyBinding(*binding) : std::nullopt;
}

std::optional<std::string> AtspiElement::menuItemCmdChar() {
    const auto found = shortcut();
    return found ? std::optional(found->key) : std::nullopt;
}

// Zero and nothing differ: zero is a shortcut with Control alone, nothing is an item without a
// usable shortcut. The binding is read again here, apart from `menuItemCmdChar`.
std::optional<std::uint64_t> AtspiElement::menuItemCmdModifiers() {
    const auto found = shortcut();
    return found ? std::optional(found->modifiers) : std::nullopt;
}

std::optional<bool> AtspiElement::isEnabled() {
    return read<bool>([](AtspiAccessible* object, double timeout) -> std::optional<bool> {
        if (!AtspiConnection::beginMessage(timeout)) return std::nullopt;
        atspi_accessible_clear_cache(object);
        AtspiStateSet* states = atspi_accessible_get_state_set(object);
        if (!states) return std::nullopt;
        // A defunct object no longer stands for a live widget, so it answers nothing instead of
        // disabled.
        if (atspi_state_set_contains(states, ATSPI_STATE_DEFUNCT)) {
            g_object_unref(states);
            return std::nullopt;
        }
        const bool enabled = atspi_state_set_contains(states, ATSPI_STATE_ENABLED) &&
                             atspi_state_set_contains(states, ATSPI_STATE_SENSITIVE);
        g_object_unref(states);
        return enabled;
    });
}

// Performs action 0. False covers an object without actions, a refused action and no answer in
// time, so after a time-out it does not prove that nothing was pressed.
bool AtspiElement::press() {
    return read<bool>([](AtspiAccessible* object, double timeout) -> std::optional<bool> {
               if (!AtspiConnection::beginMessage(timeout)) return std::nullopt;
               AtspiAction* action = atspi_accessible_get_action_iface(object);
               if (!action) return false;
               GError* error = nullptr;
               const bool done = atspi_action_do_action(action, 0, &error);
               clear(error);
               g_object_unref(action);
               return done;
           })
        .value_or(false);
}

std::optional<AtspiElement::Shortcut> AtspiElement::parseKeyBinding(const std::string& binding) {
    // GTK: "mnemonic;path;shortcut"; the shortcut is the last non-empty field.
    std::string shortcut;
    std::size_t start = 0;
    // Splits at semicolons and keeps the last non-empty field: "c;;<Control>c" yields "c", skips
    // the empty field and ends with "<Control>c". A text without semicolons is one field.
    while (start <= binding.size()) {
        const auto end = std::min(binding.find(';', start), binding.size());
        if (end > start) shortcut = binding.substr(start, end - start);
        start = end + 1;
    }
    if (shortcut.empty()) return std::nullopt;
    bool control = false;
    std::uint64_t others = 0;
    std::string key;
    // A leading "<" marks the GTK form. "<Control><Shift>c" takes two rounds and leaves the key
    // "c" with mask 1.
    if (shortcut.front() == '<') {
        std::size_t at = 0;
        while (at < shortcut.size() && shortcut[at] == '<') {
            const auto close = shortcut.find('>', at);
            if (close == std::string::npos) return std::nullopt;
            others |= modifierBit(shortcut.substr(at + 1, close - at - 1), control);
            at = close + 1;
        }
        key = shortcut.substr(at);
    } else {
        // "Ctrl+Shift+V"; a lone "+" key is written "Ctrl++".
        std::size_t at = 0;
        while (true) {
            const auto plus = shortcut.find('+', at);
            // A plus at the very end is the key itself. In "Ctrl++" the first plus ends "Ctrl",
            // the second is last, and the key is "+".
            if (plus == std::string::npos || plus + 1 >= shortcut.size()) break;
            // A plus with no name before it would otherwise count as an unknown modifier.
            if (plus == at) break;
            others |= modifierBit(shortcut.substr(at, plus - at), control);
            at = plus + 1;
        }
        key = shortcut.substr(at);
    }
    if (key.empty()) return std::nullopt;
    // A mnemonic alone (no modifier, or Alt alone) is not a shortcut of the menu item.
    if (!control && (others == 0 || others == 2)) return std::nullopt;
    // Without Control, 8 is added so that the mask cannot be 0: "Shift+F3" gives 1 | 8 = 9, while
    // "Ctrl+Shift+V" gives 1 and "Ctrl+C" gives 0.
    return Shortcut{key, control ? others : (others | 8)};
}

}  // namespace app
