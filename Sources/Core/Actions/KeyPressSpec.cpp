/*
 * Turns manifest text into a key press and converts modifiers to and from raw names. Parsing
 * accepts aliases through modifierNamed, while toRaw gives one name per modifier, so "alt" is
 * written back as "option". The first part that cannot be read rejects the whole text.
 */
#include "Core/Actions/KeyPressSpec.hpp"

#include "Core/System/Text.hpp"

namespace core {
namespace {

std::optional<KeyPressSpec::KeyModifier> modifierNamed(const std::string& name) {
    using M = KeyPressSpec::KeyModifier;
    if (name == "command" || name == "cmd") return M::command;
    if (name == "shift") return M::shift;
    if (name == "option" || name == "alt") return M::option;
    if (name == "control" || name == "ctrl") return M::control;
    return std::nullopt;
}

}  // namespace

std::optional<KeyPressSpec> KeyPressSpec::fromManifestString(std::string_view text) {
    std::vector<std::string> parts = text::split(text, '+');
    if (parts.empty()) return std::nullopt;
    KeyPressSpec spec;
    // The key is trimmed but keeps its letter case: "cmd + shift + K" gives the key "K" with
    // command and shift. As "+" is the separator, it cannot be the key itself.
    spec.key = text::trim(parts.back());
    if (spec.key.empty()) return std::nullopt;
    parts.pop_back();
    for (const std::string& part : parts) {
        // modifierNamed compares exactly, so trimming and lowercasing must come first.
        const auto modifier = modifierNamed(text::lowercasedRoot(text::trim(part)));
        if (!modifier) return std::nullopt;
        spec.modifiers.push_back(*modifier);
    }
    return spec;
}

std::string_view toRaw(KeyPressSpec::KeyModifier modifier) {
    switch (modifier) {
        case KeyPressSpec::KeyModifier::command:
            return "command";
        case KeyPressSpec::KeyModifier::shift:
            return "shift";
        case KeyPressSpec::KeyModifier::option:
            return "option";
        case KeyPressSpec::KeyModifier::control:
            return "control";
    }
    return "command";
}

template <>
std::optional<KeyPressSpec::KeyModifier> fromRaw<KeyPressSpec::KeyModifier>(std::string_view raw) {
    return findRaw(kAllKeyModifiers, raw);
}

}  // namespace core
