/*
 * Answers whether the on-device model can be used and puts each state into localized words. The
 * functions without a parameter pass the fixed state from current() to the overloads that take a
 * status, so here both checks come out false and the explanation is the one for unsupportedOS.
 */
#include "QuorinAction/AI/AppleIntelligenceAvailability.hpp"

#include "Core/System/Localization.hpp"

namespace app::AppleIntelligenceAvailability {

bool isAvailable(Status status) { return status == Status::available; }

// Wider than isAvailable: notEnabled, modelNotReady and unavailable count as supported although
// the model cannot be used in those states.
bool isSupported(Status status) { return status != Status::unsupportedOS && status != Status::deviceNotEligible; }

Status current() { return Status::unsupportedOS; }

bool isSupported() { return isSupported(current()); }

bool isAvailable() { return isAvailable(current()); }

std::string statusLabel(Status status) {
    switch (status) {
    case Status::available: return core::L("Available");
    case Status::unsupportedOS: return core::L("Requires macOS 26 or later");
    case Status::deviceNotEligible: return core::L("Not supported on this Mac");
    case Status::notEnabled: return core::L("Turn on in System Settings");
    case Status::modelNotReady: return core::L("Model still downloading");
    case Status::unavailable: return core::L("Unavailable");
    }
    // Reached only for a value outside the enumerators; with no default case in the switch, a
    // compiler can warn when a new state has no label.
    return core::L("Unavailable");
}

std::string unavailableExplanation(Status status) {
    switch (status) {
    case Status::available: return core::L("Apple Intelligence is available.");
    case Status::unsupportedOS:
        return core::L("Apple Intelligence requires macOS 26.0+ with supported Apple Silicon hardware. Configure "
                       "another provider in Preferences → AI.");
    case Status::deviceNotEligible:
        return core::L("This Mac doesn't support Apple Intelligence. Configure another provider in Preferences → AI.");
    case Status::notEnabled:
        return core::L("Turn on Apple Intelligence in System Settings → Apple Intelligence & Siri, or configure "
                       "another provider in Preferences → AI.");
    case Status::modelNotReady:
        return core::L("Apple Intelligence models are still downloading. Try again shortly, or configure another "
                       "provider in Preferences → AI.");
    case Status::unavailable:
        return core::L("Apple Intelligence is unavailable right now. Configure another provider in Preferences → AI.");
    }
    // A value outside the enumerators gives an empty text here, unlike statusLabel, which falls
    // back to a label.
    return {};
}

std::string unavailableExplanation() { return unavailableExplanation(current()); }

}  // namespace app::AppleIntelligenceAvailability
