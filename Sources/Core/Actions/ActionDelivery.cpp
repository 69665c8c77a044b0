/*
 * Compares the extras that actions attach to their results. The toasts are compared first; only
 * when both pairs match are the secondary results looked at, and their payloads only when both
 * hold the same case. Which fields count is chosen for each result case at compile time, and a
 * case outside that list makes the deliveries unequal.
 */
#include "Core/Actions/ActionDelivery.hpp"

#include <type_traits>

namespace core {
namespace {

// Only the branch for Case is instantiated, so each branch may name fields that the other cases
// lack.
template <typename Case>
bool samePayload(const Case& a, const Case& b) {
    using namespace result;
    if constexpr (std::is_same_v<Case, OpenURL>) {
        return a.url == b.url;
    } else if constexpr (std::is_same_v<Case, Copy> || std::is_same_v<Case, Cut> ||
                         std::is_same_v<Case, Paste> || std::is_same_v<Case, Text> ||
                         std::is_same_v<Case, ShowServices>) {
        return a.text == b.text;
    } else if constexpr (std::is_same_v<Case, CopyDefinition>) {
        return a.word == b.word;
    } else if constexpr (std::is_same_v<Case, ShareService>) {
        return a.identifier == b.identifier && a.text == b.text;
    } else if constexpr (std::is_same_v<Case, Notify>) {
        return a.title == b.title && a.body == b.body;
    } else if constexpr (std::is_same_v<Case, Toast>) {
        return a.feedback == b.feedback;
    } else if constexpr (std::is_same_v<Case, OpenConfiguration>) {
        return a.request == b.request;
    } else if constexpr (std::is_same_v<Case, KeyPress>) {
        return a.spec == b.spec;
    } else if constexpr (std::is_same_v<Case, RunShortcut>) {
        return a.name == b.name && a.input == b.input;
    } else if constexpr (std::is_same_v<Case, Success> || std::is_same_v<Case, SimulatePaste> ||
                         std::is_same_v<Case, None>) {
        return true;
    } else {
        // Failure, OpenURLInApp, PasteContent, CopyContent, Sequence, File, CopyFile, SaveFile.
        return false;
    }
}

bool partiallyEqual(const ActionResult& a, const ActionResult& b) {
    // The index check must come first: std::get throws std::bad_variant_access when b holds
    // another case than a.
    if (a.index() != b.index()) return false;
    return std::visit(
        [&b](const auto& left) {
            using Case = std::decay_t<decltype(left)>;
            return samePayload(left, std::get<Case>(b.variant()));
        },
        a.variant());
}

}  // namespace

bool ActionDelivery::operator==(const ActionDelivery& other) const {
    if (primaryToast != other.primaryToast || secondaryToast != other.secondaryToast) return false;
    // Two absent results are equal, one absent and one present are not. Past this line both are
    // present and can be dereferenced.
    if (!secondary || !other.secondary) return !secondary && !other.secondary;
    return partiallyEqual(*secondary, *other.secondary);
}

}  // namespace core
