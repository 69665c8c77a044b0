/*
 * Decodes a settings byte block into a map from name to value and answers typed questions from
 * that map. A cursor walks the bytes once from front to back and checks the space left before each
 * read. Parsing ends with none at the first short read or unknown entry type, so a half-filled map
 * is not returned. The lookups go by name and stored type, and the two preference queries build on
 * them.
 */
#include "QuorinAction/UI/Popup/Model/XSettingsData.hpp"

#include "Core/System/Text.hpp"

namespace app {

namespace {

class Reader {
public:
    Reader(std::span<const std::uint8_t> bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}

    // Compares with what is left instead of adding to the position, so a huge count cannot wrap
    // round and pass.
    bool has(std::size_t count) const { return at_ <= bytes_.size() && bytes_.size() - at_ >= count; }
    bool skip(std::size_t count) {
        if (!has(count)) return false;
        at_ += count;
        return true;
    }
    std::optional<std::uint32_t> card(std::size_t size) {
        if (!has(size)) return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            // The bytes 01 02 give 258 in big-endian order and 513 in little-endian order.
            const std::uint32_t byte = bytes_[at_ + (bigEndian_ ? i : size - 1 - i)];
            value = (value << 8) | byte;
        }
        at_ += size;
        return value;
    }
    std::optional<std::string> text(std::size_t length) {
        if (!has(length)) return std::nullopt;
        std::string value(reinterpret_cast<const char*>(bytes_.data() + at_), length);
        at_ += length;
        // The outer modulo covers lengths that are already aligned: 5 skips 3 bytes, while 8 skips
        // 0 rather than 4.
        if (!skip((4 - length % 4) % 4)) return std::nullopt;  // padded to four bytes
        return value;
    }

private:
    std::span<const std::uint8_t> bytes_;
    bool bigEndian_;
    std::size_t at_ = 0;
};

}  // namespace

std::optional<XSettingsData> XSettingsData::parse(std::span<const std::uint8_t> bytes) {
    // The size test must come first, since the byte-order test reads bytes[0]. Twelve bytes hold
    // the four-byte start, the serial and the count.
    if (bytes.size() < 12 || bytes[0] > 1) return std::nullopt;
    Reader reader(bytes, bytes[0] == 1);
    reader.skip(4);
    const auto serial = reader.card(4);
    const auto count = reader.card(4);
    if (!serial || !count) return std::nullopt;
    XSettingsData data;
    // An overstated count does no harm to the bounds: the first entry past the end fails its read.
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto type = reader.card(1);
        if (!type || !reader.skip(1)) return std::nullopt;
        const auto nameLength = reader.card(2);
        if (!nameLength) return std::nullopt;
        const auto name = reader.text(*nameLength);
        if (!name || !reader.skip(4)) return std::nullopt;  // the last-change serial
        switch (*type) {
            case 0: {
                const auto value = reader.card(4);
                if (!value) return std::nullopt;
                // A repeated name keeps the last value, and 0xFFFFFFFF is stored as -1.
                data.values[*name] = static_cast<std::int32_t>(*value);
                break;
            }
            case 1: {
                const auto length = reader.card(4);
                if (!length) return std::nullopt;
                const auto value = reader.text(*length);
                if (!value) return std::nullopt;
                data.values[*name] = *value;
                break;
            }
            case 2:
                if (!reader.skip(8)) return std::nullopt;
                break;
            // An unknown type has no known length, so the next entry cannot be found.
            default: return std::nullopt;
        }
    }
    return data;
}

std::optional<std::string> XSettingsData::string(const std::string& name) const {
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    if (const auto* text = std::get_if<std::string>(&found->second)) return *text;
    return std::nullopt;
}

std::optional<std::int32_t> XSettingsData::integer(const std::string& name) const {
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    if (const auto* number = std::get_if<std::int32_t>(&found->second)) return *number;
    return std::nullopt;
}

std::optional<bool> XSettingsData::prefersDark() const {
    const auto theme = string("Net/ThemeName");
    if (!theme || theme->empty()) return std::nullopt;
    // A substring match, so "Adwaita-dark" counts as dark.
    return core::text::lowercasedRoot(*theme).find("dark") != std::string::npos;
}

std::optional<bool> XSettingsData::reducesMotion() const {
    const auto animations = integer("Gtk/EnableAnimations");
    if (!animations) return std::nullopt;
    return *animations == 0;
}

}  // namespace app
