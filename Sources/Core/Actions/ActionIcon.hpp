#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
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

    /// The icon texts `resolve` reads: "symbol(name)", "custom:file", and image file names.
    static constexpr std::string_view symbolPrefix = "symbol(";
    static constexpr std::string_view symbolSuffix = ")";
    static constexpr std::string_view customIconPrefix = "custom:";
    static constexpr std::array<std::string_view, 6> imageExtensions = {".png", ".jpg", ".jpeg",
                                                                        ".icns", ".gif", ".svg"};
    /// The symbol of an action without a usable icon.
    static constexpr std::string_view defaultIconSymbol = "plus";

    static ActionIcon symbol(std::string name) { return {Symbol{std::move(name)}}; }
    static ActionIcon url(URL url) { return {Remote{std::move(url)}}; }
    static ActionIcon local(std::filesystem::path file) { return {Local{std::move(file)}}; }
    static ActionIcon text(std::string text) { return {Text{std::move(text)}}; }

    /// Turns an icon text written by a user, a custom action or an extension manifest into an
    /// icon: "symbol(name)", "custom:file.png" (only inside `customIconsDirectory`), an
    /// absolute path, a file, http or https URL, an image file name (inside `base`, the package
    /// folder, or without a base inside `customIconsDirectory`), else a symbol name. Blank text
    /// and refused file names give the "plus" symbol; refused image paths give the symbol named
    /// by the text. A path naming anything but a regular file (a device, a pipe, a folder) is
    /// refused; one naming nothing is kept. Reads no file, only what the paths name.
    static ActionIcon resolve(const std::optional<std::string>& text,
                              const std::filesystem::path& customIconsDirectory,
                              const std::optional<std::filesystem::path>& base = std::nullopt);

    /// The name of a symbol icon; nothing for the other cases.
    std::optional<std::string> symbolName() const;

    bool operator==(const ActionIcon&) const = default;
};

}  // namespace core
