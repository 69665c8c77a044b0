/*
 * Searches another application's menu bar for its Copy or Paste item and presses it. The likeliest
 * Edit menu is searched first, depth first, then the remaining menus; an element's identifier,
 * shortcut and title are read and judged together. Every read goes through one helper that sets
 * the element's timeout beforehand and answers nothing once the optional deadline has passed. The
 * deadline is handed down through the whole search, which stops soon after it passes.
 */
#include "Gleaner/AXMenuNavigator.hpp"

#include "Core/System/Text.hpp"

namespace gleaner {
namespace {

// Without a deadline the answer is always false.
bool passed(AXMenuNavigator::Deadline deadline) {
    return deadline && std::chrono::steady_clock::now() >= *deadline;
}

// One bounded read: nothing once the deadline has passed.
template <class Read>
auto query(AXElement& element, double timeout, AXMenuNavigator::Deadline deadline, Read read) -> decltype(read()) {
    // An empty result looks the same as a refused read, so callers treat both alike. The clock is
    // checked only before a read; one already under way can run past the deadline, up to its own
    // timeout.
    if (passed(deadline)) return {};
    element.setMessagingTimeout(timeout);
    return read();
}

}  // namespace

const char* AXMenuNavigator::identifier(MenuCommand command) {
    return command == MenuCommand::copy ? "copy:" : "paste:";
}

const char* AXMenuNavigator::cmdChar(MenuCommand command) {
    return command == MenuCommand::copy ? "C" : "V";
}

const std::set<std::string>& AXMenuNavigator::titles(MenuCommand command) {
    return command == MenuCommand::copy ? copyTitles() : pasteTitles();
}

const std::set<std::string>& AXMenuNavigator::copyTitles() {
    // Entries must be lower case and complete, because matches lower-cases the item's title and
    // looks for the whole string: "Copy" is found, "Copy Link" is not.
    static const std::set<std::string> titles{
        "copy",     "拷贝",   "复制",    "拷貝",     "複製",     "コピー",   "복사",  "copier",   "copiar",
        "copia",    "kopieren", "копировать", "kopiëren", "kopiér", "kopiera", "kopioi", "αντιγραφή", "kopyala",
        "salin",    "sao chép", "คัดลอก", "копіювати", "kopiuj", "másolás", "kopírovat", "kopírovať", "kopiraj",
        "копирај", "копиране", "kopēt", "kopijuoti", "copiază", "העתק", "نسخ", "کپی"};
    return titles;
}

const std::set<std::string>& AXMenuNavigator::pasteTitles() {
    static const std::set<std::string> titles{
        "paste", "paste and match style", "粘贴", "贴上", "貼上", "粘貼", "ペースト", "붙여넣기", "coller",
        "coller et assortir le style", "pegar", "pegar y combinar estilo", "incolla", "einfügen",
        "einfügen und stil anpassen", "вставить", "plakken", "plakken en stijl aanpassen", "indsæt", "klistra",
        "klistra in", "liitä", "επικόλληση", "yapıştır", "tempel", "dán", "วาง", "вставити", "wklej",
        "beillesztés", "vložit", "vložiť", "umetni", "уметни", "поставяне", "ielīmēt", "įklijuoti", "lipește",
        "colar", "colar e combinar estilo", "lim inn", "הדבק", "لصق", "چسباندن", "貼り付け"};
    return titles;
}

const std::set<std::string>& AXMenuNavigator::editMenuTitles() {
    static const std::set<std::string> titles{
        "edit",     "编辑",    "編輯",       "編集",     "편집",     "édition",  "edición", "editar",  "modifica",
        "bearbeiten", "правка", "bewerken", "rediger", "redigera", "muokkaa", "επεξεργασία", "düzen", "sunting",
        "sửa",      "แก้ไข",   "редагування", "edycja", "szerkesztés", "úpravy", "upraviť", "uredi", "уреди",
        "редактиране", "labot", "taisa", "editare", "עריכה", "تحرير", "ویرایش", "redigér", "edição"};
    return titles;
}

bool AXMenuNavigator::isEditMenuTitle(const std::optional<std::string>& title) {
    if (!title) return false;
    std::string plain;
    // Drops the mnemonic markers, so "_Edit" and "&Edit" both become "edit".
    for (const char c : *title) {
        if (c != '_' && c != '&') plain += c;
    }
    return editMenuTitles().contains(core::text::lowercased(core::text::trim(plain)));
}

bool AXMenuNavigator::matches(MenuCommand command, const std::optional<std::string>& title,
                              const std::optional<std::string>& identifier_, const std::optional<std::string>& cmdChar_,
                              std::optional<std::uint64_t> cmdModifiers) {
    // The identifier is enough by itself, without regard to shortcut or title.
    if (identifier_ && *identifier_ == identifier(command)) return true;
    // A shortcut on the command's letter decides alone: with further modifiers it is another item.
    if (cmdChar_ && core::text::equalsIgnoringCase(*cmdChar_, cmdChar(command)) && cmdModifiers) return *cmdModifiers == 0;
    // Reached when the shortcut is absent, is on another letter or came without readable
    // modifiers.
    if (!title) return false;
    return titles(command).contains(core::text::lowercased(*title));
}

bool AXMenuNavigator::elementMatches(MenuCommand command, AXElement& element, bool requireEnabled, double timeout,
                                     Deadline deadline) {
    if (passed(deadline)) return false;
    // A deadline passing midway leaves the later values empty, and the match then rests on those
    // already read.
    const auto title = query(element, timeout, deadline, [&] { return element.title(); });
    const auto id = query(element, timeout, deadline, [&] { return element.identifier(); });
    const auto key = query(element, timeout, deadline, [&] { return element.menuItemCmdChar(); });
    const auto modifiers = query(element, timeout, deadline, [&] { return element.menuItemCmdModifiers(); });
    if (!matches(command, title, id, key, modifiers)) return false;
    if (requireEnabled) {
        // Read last, so that only matching items cost this extra call. An unreadable state counts
        // as disabled.
        const auto enabled = query(element, timeout, deadline, [&] { return element.isEnabled(); });
        if (!enabled || !*enabled) return false;
    }
    return true;
}

AXElementRef AXMenuNavigator::searchMenuSubtree(MenuCommand command, const AXElementRef& root, bool requireEnabled,
                                                int currentDepth, double timeout, Deadline deadline) {
    // The menu itself is depth 0, so levels 0 to maxDepth - 1 are examined; the limit also ends
    // the walk if a tree refers back to itself.
    if (passed(deadline) || currentDepth >= maxDepth || !root) return nullptr;
    if (elementMatches(command, *root, requireEnabled, timeout, deadline)) return root;
    const auto children = query(*root, timeout, deadline, [&] { return root->children(); });
    if (!children) return nullptr;
    for (const auto& child : *children) {
        if (passed(deadline)) return nullptr;
        if (auto hit = searchMenuSubtree(command, child, requireEnabled, currentDepth + 1, timeout, deadline)) return hit;
    }
    return nullptr;
}

AXElementRef AXMenuNavigator::findMenuItem(MenuCommand command, const AXElementRef& app, bool requireEnabled,
                                           double timeout, Deadline deadline) {
    if (!app || passed(deadline)) return nullptr;
    const auto bar = query(*app, timeout, deadline, [&] { return app->menuBar(); });
    if (!bar) return nullptr;
    const auto menus = query(*bar, timeout, deadline, [&] { return bar->children(); });
    if (!menus || menus->empty()) return nullptr;
    // A menu that names itself Edit holds the item where it exists: a Linux menu bar puts it
    // second, one with the system and application menus first puts it fourth.
    std::size_t preferred = menus->size();
    // A preferred index equal to the number of menus means none is chosen yet, and the loop stops
    // at the first recognised title.
    for (std::size_t i = 0; i < menus->size() && preferred == menus->size(); ++i) {
        auto& menu = *(*menus)[i];
        if (isEditMenuTitle(query(menu, timeout, deadline, [&] { return menu.title(); }))) preferred = i;
    }
    // With no recognised title the fourth menu is the guess, provided there are at least four.
    if (preferred == menus->size() && menus->size() > 3) preferred = 3;
    if (preferred < menus->size()) {
        if (auto hit = searchMenuSubtree(command, (*menus)[preferred], requireEnabled, 0, timeout, deadline)) return hit;
    }
    // Covers both cases that are left: nothing preferred, or nothing found there. Skipping the
    // preferred menu avoids walking it twice.
    for (std::size_t i = 0; i < menus->size(); ++i) {
        if (i == preferred) continue;
        if (passed(deadline)) return nullptr;
        if (auto hit = searchMenuSubtree(command, (*menus)[i], requireEnabled, 0, timeout, deadline)) return hit;
    }
    return nullptr;
}

// Considers only enabled items. True says that one was found and asked to perform its action; the
// result of that request is not passed on.
bool AXMenuNavigator::press(MenuCommand command, const AXElementRef& app, double timeout, Deadline deadline) {
    const auto item = findMenuItem(command, app, true, timeout, deadline);
    if (!item) return false;
    item->setMessagingTimeout(timeout);
    item->press();
    return true;
}

}  // namespace gleaner
