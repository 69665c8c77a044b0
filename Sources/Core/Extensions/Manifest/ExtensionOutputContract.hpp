#pragma once

#include <optional>

#include "Core/Actions/ExtensionOutputKind.hpp"
#include "Core/Actions/ExtensionResultDelivery.hpp"

namespace core {

struct ExtensionActionMetadata;
struct ExtensionMetadata;

/// Which result deliveries go with which output kinds, and how an action's effective pair is
/// settled from its own declaration, its manifest's defaults and its inline flag.
namespace ExtensionOutputContract {

struct Effective {
    ExtensionOutputKind output = ExtensionOutputKind::none;
    std::optional<ExtensionResultDelivery> result = std::nullopt;
    bool hadIncompatiblePair = false;  // a declared delivery was dropped because it did not fit

    bool operator==(const Effective&) const = default;
};

bool isCompatible(ExtensionOutputKind output, ExtensionResultDelivery result);
/// text: paste-or-copy; file and dynamic: preview; none: nothing.
std::optional<ExtensionResultDelivery> defaultResult(ExtensionOutputKind output);
/// open and save: file; every other delivery: text.
ExtensionOutputKind inferredOutput(ExtensionResultDelivery result);

/// The action's own output and delivery win over the manifest's, each on its own; inline forces
/// text; a delivery that does not fit is replaced by the output's default and flagged.
Effective resolveEffective(std::optional<ExtensionOutputKind> declaredOutput,
                           std::optional<ExtensionResultDelivery> declaredResult,
                           std::optional<ExtensionOutputKind> manifestOutput,
                           std::optional<ExtensionResultDelivery> manifestResult,
                           std::optional<bool> isInline);
/// The same for an entry and its manifest, if any.
Effective resolveEffective(const ExtensionActionMetadata& action, const ExtensionMetadata* package);

}  // namespace ExtensionOutputContract

}  // namespace core
