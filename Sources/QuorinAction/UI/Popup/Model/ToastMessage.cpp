#include "QuorinAction/UI/Popup/Model/ToastMessage.hpp"

#include <algorithm>

#include "Core/System/Text.hpp"

namespace app {

namespace {

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

}  // namespace

std::string ToastMessage::formatMessage(std::string_view message, int limit) {
    std::string text = replaceAll(std::string(message), "\r\n", " ");
    text = replaceAll(std::move(text), "\n", " ");
    text = replaceAll(std::move(text), "\r", " ");
    text = core::text::trim(text);
    const std::size_t keep = limit > 0 ? static_cast<std::size_t>(limit) : 0;
    // No more scalars than the limit is no more characters either: most messages are short, and
    // splitting one beyond ASCII into characters loads ICU's break rules.
    const auto scalars = std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    if (static_cast<std::size_t>(scalars) <= keep) return text;
    const auto characters = core::text::graphemes(text);
    if (characters.size() <= keep) return text;
    std::string result;
    const std::size_t kept = keep < 2 ? keep : keep - 1;
    for (std::size_t i = 0; i < kept; ++i) result += characters[i];
    if (keep >= 2) result += "\u2026";
    return result;
}

}  // namespace app
