#pragma once

#include <string>

namespace app {

/// Whether the on-device language model can be used, and why not. This platform has no
/// on-device model, so the state is always `unsupportedOS`; the other states and their texts
/// are kept for the settings pages that show them.
namespace AppleIntelligenceAvailability {

enum class Status { available, unsupportedOS, deviceNotEligible, notEnabled, modelNotReady, unavailable };

bool isAvailable(Status status);
/// False for `unsupportedOS` and `deviceNotEligible`.
bool isSupported(Status status);

Status current();
bool isSupported();
bool isAvailable();

std::string statusLabel(Status status);
std::string unavailableExplanation(Status status);
/// The explanation of `current()`.
std::string unavailableExplanation();

}  // namespace AppleIntelligenceAvailability
}  // namespace app
