#include "Core/Actions/ActionIcon.hpp"

namespace core {

std::optional<std::string> ActionIcon::symbolName() const {
    if (const auto* symbol = std::get_if<Symbol>(&value)) return symbol->name;
    return std::nullopt;
}

}  // namespace core
