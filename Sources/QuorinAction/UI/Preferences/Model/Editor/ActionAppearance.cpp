/*
 * Settles what an icon preview shows and how its button is described. resolvedPreviewIcon turns
 * the icon string and the loaded base icon into one ActionIcon, and the other two functions judge
 * an icon of that type by which alternative it holds. Nothing is remembered between calls, so a
 * caller has to pass the starting string and base icon each time.
 */
#include "QuorinAction/UI/Preferences/Model/Editor/ActionAppearance.hpp"

#include "Core/System/Localization.hpp"
#include "QuorinAction/UI/Preferences/Model/Editor/EditorText.hpp"
#include "Core/System/Overloaded.hpp"
#include "Core/System/Text.hpp"

namespace app {

namespace {

bool isTextGlyph(const core::ActionIcon& icon) { return std::holds_alternative<core::ActionIcon::Text>(icon.value); }

}  // namespace

core::ActionIcon ActionAppearance::resolvedPreviewIcon(int, const std::string&, const std::string&,
                                                       const std::string& iconSymbol,
                                                       const std::string& initialIconSymbol,
                                                       const std::optional<core::ActionIcon>& baseIcon,
                                                       const std::optional<std::string>& textGlyphFallbackSymbol,
                                                       const std::filesystem::path& customIconsDirectory) {
    // ActionEditorLoading::seedBaseline leaves the string empty when the loaded icon has no string
    // form, so here the base icon is the only description of it.
    if (iconSymbol.empty()) {
        if (!baseIcon) return core::ActionIcon::symbol(std::string(core::ActionIcon::defaultIconSymbol));
        if (isTextGlyph(*baseIcon) && textGlyphFallbackSymbol) return core::ActionIcon::symbol(*textGlyphFallbackSymbol);
        return *baseIcon;
    }
    // An unchanged string stands for the loaded icon, so the base icon is returned without
    // resolving. With "star" loaded and a base icon present, "star" gives the base icon and "bolt"
    // is resolved. Without a base icon even an unchanged string has to be resolved.
    if (iconSymbol != initialIconSymbol || !baseIcon) return core::ActionIcon::resolve(iconSymbol, customIconsDirectory);
    return *baseIcon;
}

bool ActionAppearance::drawsAsTextLabel(const core::ActionIcon& preview) {
    const auto* text = std::get_if<core::ActionIcon::Text>(&preview.value);
    // Counts graphemes rather than bytes, so an accented letter or a joined emoji is one: "AB"
    // gives 2 and stays an icon, "ABC" gives 3 and becomes a label.
    return text && core::text::graphemeCount(text->text) >= 3;
}

std::string ActionAppearance::iconButtonHelp(const core::ActionIcon& preview, int displayMode,
                                             const std::filesystem::path& customIconsDirectory) {
    using Icon = core::ActionIcon;
    // std::visit needs a handler for each alternative and one common return type, so a new kind of
    // icon does not compile until it has its own wording here.
    return std::visit(
        core::Overloaded{
            [](const Icon::Symbol& symbol) {
                return symbol.name.empty() ? core::L("Choose icon")
                                           : localizedWith("Icon: %@ — click to change", symbol.name);
            },
            [](const Icon::Remote&) { return core::L("Remote image — click to replace with an icon"); },
            [&](const Icon::Local& local) {
                const auto name = local.file.filename().string();
                // By whole components, so a sibling folder named alike is not the custom icons folder.
                const auto folder = (customIconsDirectory / "").string();
                // The empty check has to stay: an empty directory makes an empty prefix, which
                // every path starts with, so package images would be called custom icons.
                const bool custom = !customIconsDirectory.empty() && local.file.string().starts_with(folder);
                return custom ? localizedWith("Custom icon “%@” — click to change", name)
                              : localizedWith("Package image “%@” — click to replace with an icon", name);
            },
            [&](const Icon::Text& glyph) {
                // In text mode the glyph stays on the bar and the click only chooses the icon for
                // the other mode; otherwise the click replaces the glyph itself.
                return displayMode == textMode
                           ? localizedWith("Popup bar shows “%@” — click to choose the icon for icon mode", glyph.text)
                           : localizedWith("Text glyph “%@” — click to replace with an icon", glyph.text);
            },
        },
        preview.value);
}

}  // namespace app
