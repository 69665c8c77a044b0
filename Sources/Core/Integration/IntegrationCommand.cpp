/*
 * Maps each integration command to its text form with a switch, and maps text back by searching
 * kAllIntegrationCommands.
 */
#include "Core/Integration/IntegrationCommand.hpp"

namespace core {

std::string_view toRaw(IntegrationCommand command) {
    switch (command) {
        case IntegrationCommand::openSettings:
            return "open-settings";
        case IntegrationCommand::pause:
            return "pause";
        case IntegrationCommand::resume:
            return "resume";
        case IntegrationCommand::resetAppearance:
            return "reset-appearance";
    }
    // Reached only by a value outside the enumerators, which is then named as open-settings.
    return "open-settings";
}

template <>
std::optional<IntegrationCommand> fromRaw<IntegrationCommand>(std::string_view raw) {
    return findRaw(kAllIntegrationCommands, raw);
}

}  // namespace core
