#include "QuorinAction/UI/Popup/Model/ToastMessage.hpp"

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
    const auto characters = core::text::graphemes(text);
    const std::size_t keep = limit > 0 ? static_cast<std::size_t>(limit) : 0;
    if (characters.size() <= keep) return text;
    std::string result;
    const std::size_t kept = keep < 2 ? keep : keep - 1;
    for (std::size_t i = 0; i < kept; ++i) result += characters[i];
    if (keep >= 2) result += "\u2026";
    return result;
}

}  // namespace app
