#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "Core/System/URL.hpp"

namespace core {

/// What to draw for an action.
struct ActionIcon {
    /// A symbol name of the icon theme.
    struct Symbol {
        std::string name;
        bool operator==(const Symbol&) const = default;
    };
    /// A remote image.
    struct Remote {
        URL url;
        bool operator==(const Remote&) const = default;
    };
    /// A local image file.
    struct Local {
        std::filesystem::path file;
        bool operator==(const Local&) const = default;
    };
    /// A short text drawn as the icon.
    struct Text {
        std::string text;
        bool operator==(const Text&) const = default;
    };

    std::variant<Symbol, Remote, Local, Text> value;

    static ActionIcon symbol(std::string name) { return {Symbol{std::move(name)}}; }
    static ActionIcon url(URL url) { return {Remote{std::move(url)}}; }
    static ActionIcon local(std::filesystem::path file) { return {Local{std::move(file)}}; }
    static ActionIcon text(std::string text) { return {Text{std::move(text)}}; }

    /// The name of a symbol icon; nothing for the other cases.
    std::optional<std::string> symbolName() const;

    bool operator==(const ActionIcon&) const = default;
};

}  // namespace core
