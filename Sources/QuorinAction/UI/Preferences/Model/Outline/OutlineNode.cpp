/*
 * Builds the outline's rows and gives each a text signature, so that two trees can be compared by
 * their root rows alone. `make` takes the title and icon from the customisations, then joins the
 * row's own text with the signatures its children already have, which is why children must be made
 * before their parent. Rows are handed out as pointers to const, which keeps the signature in step
 * with the fields it was built from.
 */
#include "QuorinAction/UI/Preferences/Model/Outline/OutlineNode.hpp"

#include "Core/System/Overloaded.hpp"

namespace app {

namespace {

// The leading letter keeps the kinds apart: a symbol named x gives s(x), while the text x gives
// t(x).
std::string iconText(const core::ActionIcon& icon) {
    return std::visit(core::Overloaded{
                          [](const core::ActionIcon::Symbol& s) { return "s(" + s.name + ")"; },
                          [](const core::ActionIcon::Remote& r) { return "u(" + r.url.string() + ")"; },
                          [](const core::ActionIcon::Local& l) { return "l(" + l.file.string() + ")"; },
                          [](const core::ActionIcon::Text& t) { return "t(" + t.text + ")"; },
                      },
                      icon.value);
}

std::string gateText(const std::optional<core::ExtensionGateReason>& reason) {
    if (!reason) return "open";
    return std::visit(core::Overloaded{
                          [](const core::ExtensionGateReason::NeedsNewerApp& n) { return "newer(" + n.required + ")"; },
                          [](const core::ExtensionGateReason::NotEnabled&) { return std::string("notEnabled"); },
                          [](const core::ExtensionGateReason::FilesChanged&) { return std::string("filesChanged"); },
                          [](const core::ExtensionGateReason::Revoked&) { return std::string("revoked"); },
                      },
                      reason->value);
}

std::string optionsText(const std::vector<core::ExtensionOption>& options) {
    std::string text;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const auto& o = options[i];
        if (i > 0) text += ',';
        // With T for the type's raw text, an option size labelled Size, with default m and choices
        // s and m, gives size:T:Size:m:s|m. Without choices the text ends at the last colon.
        text += o.identifier + ':' + std::string(core::toRaw(o.type)) + ':' + o.label + ':' + o.defaultValue.value_or("") + ':';
        if (o.options) {
            for (std::size_t k = 0; k < o.options->size(); ++k) text += (k > 0 ? "|" : "") + (*o.options)[k];
        }
    }
    return text;
}

}  // namespace

OutlineNodePtr OutlineNode::make(std::string id, Kind kind, std::vector<OutlineNodePtr> children,
                                 const core::ActionCustomizationManager& customizations) {
    auto node = std::make_shared<OutlineNode>();
    node->id = std::move(id);
    node->kind = std::move(kind);
    node->children = std::move(children);
    // A header has no action, so its title comes from the kind. For each other kind the action is
    // dereferenced below and must not be null. `kind` has to be set before this, as `action()`
    // reads it.
    if (const auto* header = std::get_if<PackageHeader>(&node->kind)) {
        node->title = header->title;
        node->icon = core::ActionIcon::symbol(std::string(kPackageHeaderSymbol));
    } else {
        const auto action = node->action();
        node->title = customizations.displayTitle(*action);
        node->icon = customizations.tableIcon(*action);
    }
    const auto shown = node->title + ':' + iconText(node->icon);
    // The two-letter tag makes a row that changes kind but keeps its id and title differ. A header
    // leaves out `shown`, since its title is included directly and its icon is fixed.
    std::string part = std::visit(
        core::Overloaded{
            [&](const CustomGroup& g) {
                std::string members;
                // Members are listed in order, so reordering them changes the signature: a, b and
                // b, a differ.
                for (std::size_t i = 0; i < g.group.memberActionIDs.size(); ++i)
                    members += (i > 0 ? "," : "") + g.group.memberActionIDs[i];
                return "cg:" + g.group.title + ':' + g.group.iconName + ':' + members + ':' + shown;
            },
            [&](const ExtensionGroup&) { return "eg:" + shown; },
            [&](const StandaloneAction&) { return "sa:" + shown; },
            [&](const PackageHeader& h) { return "ph:" + h.packageID + ':' + h.title + ':' + gateText(h.gatedReason); },
            [&](const GroupMember& m) { return "gm:" + m.parentGroupID + ':' + shown; },
            [&](const ExtensionSubAction& s) {
                return "es:" + s.parentGroupID + ':' + shown + ':' + optionsText(s.action->actionOptions());
            },
        },
        node->kind);
    // A standalone action x titled X with the symbol bolt gives x:sa:X:s(bolt). Children follow in
    // square brackets, parted by semicolons, so a change at any depth reaches the root's
    // signature.
    node->signature = node->id + ':' + part;
    if (!node->children.empty()) {
        node->signature += '[';
        for (std::size_t i = 0; i < node->children.size(); ++i) {
            if (i > 0) node->signature += ';';
            node->signature += node->children[i]->signature;
        }
        node->signature += ']';
    }
    return node;
}

bool OutlineNode::isGroup() const {
    return std::holds_alternative<CustomGroup>(kind) || std::holds_alternative<ExtensionGroup>(kind);
}

core::ActionPtr OutlineNode::action() const {
    return std::visit(core::Overloaded{
                          [](const CustomGroup& g) { return g.action; },
                          [](const ExtensionGroup& g) { return g.action; },
                          [](const StandaloneAction& s) { return s.action; },
                          [](const PackageHeader&) { return core::ActionPtr{}; },
                          [](const GroupMember& m) { return m.action; },
                          [](const ExtensionSubAction& s) { return s.action; },
                      },
                      kind);
}

bool OutlineNode::treesEqual(const OutlineTree& a, const OutlineTree& b) {
    // Checked first so that `b[i]` below stays in range.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i]->signature != b[i]->signature) return false;
    }
    return true;
}

}  // namespace app
