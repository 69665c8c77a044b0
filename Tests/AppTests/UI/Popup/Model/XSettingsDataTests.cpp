/*
 * Checks the decoding of an XSETTINGS property and the dark and reduced-motion choices made from
 * it. A small writer builds the bytes in either byte order, XSettingsData parses them, and
 * DesktopPopupLook combines the parsed list with the desktop appearance and the application's own
 * choice. Cut or malformed input has to give no result at all, not a partial list.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "QuorinAction/UI/Popup/Model/XSettingsData.hpp"
#include "QuorinAction/UI/Popup/Views/DesktopPopupLook.hpp"

namespace {

using app::XSettingsData;

/// A settings list as a settings manager writes it, in either byte order.
class Writer {
public:
    explicit Writer(bool bigEndian) : big_(bigEndian) {}
    Writer& integer(const std::string& name, std::int32_t value) {
        head(0, name);
        card(static_cast<std::uint32_t>(value), 4);
        ++count_;
        return *this;
    }
    Writer& string(const std::string& name, const std::string& value) {
        head(1, name);
        card(static_cast<std::uint32_t>(value.size()), 4);
        padded(value);
        ++count_;
        return *this;
    }
    Writer& color(const std::string& name) {
        head(2, name);
        for (int i = 0; i < 4; ++i) card(0xFFFF, 2);
        ++count_;
        return *this;
    }
    // The header is the byte order, three unused bytes, a serial and the number of settings, 12
    // bytes in all. As that is a multiple of 4, padding worked out within body_ alone is also
    // right in the whole message. The second Writer only lends its card() for the header numbers.
    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> out{static_cast<std::uint8_t>(big_ ? 1 : 0), 0, 0, 0};
        Writer header(big_);
        header.card(7, 4);
        header.card(count_, 4);
        out.insert(out.end(), header.body_.begin(), header.body_.end());
        out.insert(out.end(), body_.begin(), body_.end());
        return out;
    }

private:
    // Each setting starts with its type, an unused byte, the 16-bit name length, the padded name
    // and a last-change serial. The length is taken before padding, so the reader must skip the
    // padding itself.
    void head(std::uint8_t type, const std::string& name) {
        body_.push_back(type);
        body_.push_back(0);
        card(static_cast<std::uint32_t>(name.size()), 2);
        padded(name);
        card(1, 4);
    }
    void padded(const std::string& text) {
        body_.insert(body_.end(), text.begin(), text.end());
        while (body_.size() % 4) body_.push_back(0);
    }
    void card(std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            // Big-endian puts the highest byte first: 7 in four bytes is 0, 0, 0, 7, and 7, 0, 0,
            // 0 in little-endian.
            const int shift = 8 * (big_ ? size - 1 - i : i);
            body_.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    }
    bool big_;
    std::uint32_t count_ = 0;
    std::vector<std::uint8_t> body_;
};

TEST(XSettingsData, DecodesBothByteOrdersAndSkipsColours) {
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        // The colour stands between the two settings that are read, so skipping it by a wrong
        // length would misplace the integer after it.
        const auto bytes = Writer(big).string("Net/ThemeName", "Adwaita-dark").color("Gtk/Color").integer("Gtk/EnableAnimations", 0).bytes();
        const auto data = XSettingsData::parse(bytes);
        ASSERT_TRUE(data);
        EXPECT_EQ(data->string("Net/ThemeName"), "Adwaita-dark");
        EXPECT_EQ(data->integer("Gtk/EnableAnimations"), 0);
        EXPECT_EQ(data->prefersDark(), true);
        EXPECT_EQ(data->reducesMotion(), true);
    }
}

TEST(XSettingsData, RefusesCutAndMalformedListsWithoutReadingPastThem) {
    const auto whole = Writer(false).string("Net/ThemeName", "Breeze").integer("Gtk/EnableAnimations", 1).bytes();
    // The header announces two settings, so even a cut on a clean boundary is refused, such as at
    // 48 bytes, right after the first setting.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_FALSE(XSettingsData::parse({whole.data(), length}));
    }
    auto badType = whole;
    // Offset 12 is the first byte after the header, the type of the first setting.
    badType[12] = 9;
    EXPECT_FALSE(XSettingsData::parse(badType));
    auto badOrder = whole;
    badOrder[0] = 2;
    EXPECT_FALSE(XSettingsData::parse(badOrder));
    // The untouched list still parses, which shows that the refusals above come from the damage
    // and not from the writer.
    ASSERT_TRUE(XSettingsData::parse(whole));
}

TEST(XSettingsData, TheLookFollowsTheApplicationsChoiceElseXSettingsElseTheDesktopAppearance) {
    // The byte vector is gone after each statement while the parsed list is used further down, so
    // the list cannot rely on its input staying alive.
    const auto light = XSettingsData::parse(Writer(false).string("Net/ThemeName", "Adwaita").integer("Gtk/EnableAnimations", 1).bytes());
    const auto dark = XSettingsData::parse(Writer(false).string("Net/ThemeName", "Yaru-DARK").bytes());
    const auto empty = XSettingsData::parse(Writer(false).bytes());
    struct Case {
        const char* name;
        std::optional<XSettingsData> settings;
        bool appearanceDark;
        bool appearanceReduces;
        bool dark;
        bool reduces;
        std::optional<bool> chosenDark = std::nullopt;
    };
    // Each value falls back by itself: the dark list has no animation setting, so its reduced
    // motion comes from the appearance. The application's choice affects only darkness and is not
    // passed to reduceMotion().
    const Case cases[] = {
        {"no settings manager: the appearance", std::nullopt, true, true, true, true},
        {"a light theme name wins over a dark palette", light, true, true, false, false},
        {"a dark theme name in any case", dark, false, false, true, false},
        {"no theme name: the appearance", empty, true, false, true, false},
        {"the application's own choice of dark wins over a light theme", light, false, false, true, false, true},
        {"and its choice of light over a dark one", dark, true, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app::DesktopPopupLook::isDark(c.settings, c.appearanceDark, c.chosenDark), c.dark);
        EXPECT_EQ(app::DesktopPopupLook::reduceMotion(c.settings, c.appearanceReduces), c.reduces);
    }
}

}  // namespace
