/*
 * Opens a dictd index and its text as one checked pair, then answers a lookup by finding the
 * word's entries, reading each one's bytes from the body and joining them as UTF-8.
 */
#include "QuorinAction/Dictionary/DictdDatabase.hpp"

#include "Core/System/Error.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/Text.hpp"
#include "QuorinAction/Dictionary/ZlibLibrary.hpp"

namespace app {

namespace {

/// Older databases are Latin-1; whatever is not UTF-8 is read as that.
std::string definitionAsUTF8(std::string bytes) {
    if (core::text::isValidUTF8(bytes)) return bytes;
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            // 0x80 to 0xFF take two UTF-8 bytes, the top two bits in the first and the low six in
            // the second: 0xE9 becomes 0xC3 0xA9.
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

}  // namespace

DictdDatabase DictdDatabase::open(std::string name, const std::filesystem::path& indexFile,
                                  const std::filesystem::path& bodyFile) {
    auto index = DictdIndex::read(indexFile, name);
    DictionaryBody body(bodyFile);
    // The extent is the largest offset plus length, so one comparison covers every entry the index
    // keeps; ending exactly at the size passes.
    if (index.extent() > body.size()) {
        throw core::Error(ZlibLibrary::errorDomain, 3,
                          core::L("The dictionary index ") + name + core::L(" is damaged: its entries lie past the end of ") +
                              bodyFile.filename().string() + ".");
    }
    return DictdDatabase(std::move(name), std::move(index), std::move(body));
}

std::optional<std::string> DictdDatabase::define(std::string_view word) const {
    std::string definitions;
    for (const auto& entry : index_.find(word)) {
        auto definition = core::text::trim(definitionAsUTF8(body_.read(entry.offset, entry.length)));
        // Blank definitions add no separator; if all are blank, the result is nothing, as for an
        // unknown word.
        if (definition.empty()) continue;
        if (!definitions.empty()) definitions += "\n\n";
        definitions += definition;
    }
    if (definitions.empty()) return std::nullopt;
    return definitions;
}

}  // namespace app
