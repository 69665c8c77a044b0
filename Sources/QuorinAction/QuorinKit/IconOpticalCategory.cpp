/*
 * Sorts icon symbols by name into optical categories, and gives each category a scale factor and a
 * font weight. `classify` yields the category that the other two functions take.
 */
#include "QuorinAction/QuorinKit/IconOpticalCategory.hpp"

#include <array>
#include <map>
#include <string>
#include <vector>

#include "Core/System/Text.hpp"

namespace app {

// Applied to 20, the factors give 17.6 for solid, 22 for thin, 18.4 for wide and 20 for standard.
double IconOpticalCategories::opticalMultiplier(IconOpticalCategory category) {
    switch (category) {
        case IconOpticalCategory::solidOrFilled: return 0.88;
        case IconOpticalCategory::thinLine: return 1.1;
        case IconOpticalCategory::wideAspect: return 0.92;
        case IconOpticalCategory::standard: return 1.0;
    }
    // Reached only by a value outside the enumerators.
    return 1.0;
}

FontWeight IconOpticalCategories::symbolWeight(IconOpticalCategory category) {
    return category == IconOpticalCategory::solidOrFilled ? FontWeight::regular : FontWeight::medium;
}

// An exact name wins over the fragments, which matters for "calendar.badge.plus": the table makes
// it standard, while its fragment "calendar" would make it wide.
IconOpticalCategory IconOpticalCategories::classify(std::string_view symbolName) {
    using C = IconOpticalCategory;
    // The common symbols in one lookup before the fragment searches.
    static const std::map<std::string, C, std::less<>> known = {
        {"sparkle", C::thinLine},
        {"sparkles", C::thinLine},
        {"link", C::thinLine},
        {"magnifyingglass", C::thinLine},
        {"equal.circle", C::thinLine},
        {"character.book.closed", C::thinLine},
        {"pencil", C::thinLine},
        {"plus", C::thinLine},
        {"wand.and.stars", C::thinLine},
        {"command", C::thinLine},
        {"shield.checkered", C::thinLine},
        {"doc.on.doc", C::wideAspect},
        {"doc.on.clipboard", C::wideAspect},
        {"folder", C::wideAspect},
        {"scissors", C::wideAspect},
        {"text.badge.plus", C::wideAspect},
        {"gearshape.fill", C::solidOrFilled},
        {"bag.fill", C::solidOrFilled},
        {"paintbrush.fill", C::solidOrFilled},
        {"info.circle.fill", C::solidOrFilled},
        {"puzzlepiece.extension.fill", C::solidOrFilled},
        {"bolt.fill", C::solidOrFilled},
        {"slider.horizontal.3", C::standard},
        {"calendar.badge.plus", C::standard},
    };
    struct Group {
        std::vector<std::string_view> fragments;
        C category;
    };
    // The order of the groups decides when several match: "folder.circle" is wide because "folder"
    // is tried before "circle", and "folder.circle.fill" is solid because ".fill" comes first.
    static const std::array<Group, 3> groups = {{
        {{".fill", "square.fill", "circle.fill"}, C::solidOrFilled},
        {{"doc.on.", "rectangle", "folder", "arrow.left.arrow.right", "text.align", "calendar", "tablecells",
          "scissors"},
         C::wideAspect},
        {{"circle", "magnifyingglass", "link", "sparkle", "pencil", "wand", "book", "character", "textformat"},
         C::thinLine},
    }};
    // The table and fragments are in lower case, so the name must be too.
    const auto name = core::text::lowercasedRoot(symbolName);
    if (const auto found = known.find(name); found != known.end()) return found->second;
    for (const auto& group : groups) {
        for (const auto fragment : group.fragments) {
            // A fragment matches anywhere, even inside a word: "bookmark" is thin through "book".
            if (name.find(fragment) != std::string::npos) return group.category;
        }
    }
    return C::standard;
}

}  // namespace app
