/*
 * Decides what an action produces and how the result is delivered, from what the action and its
 * package declare. resolveEffective settles the output first, then keeps the wanted delivery if
 * isCompatible allows it and otherwise falls back to defaultResult. The functions are pure, and
 * their tables depend on each other: each default must be compatible with its output, and each
 * inferred output with the delivery it came from.
 */
#include "Core/Extensions/Manifest/ExtensionOutputContract.hpp"

#include "Core/Extensions/Manifest/ExtensionMetadata.hpp"

namespace core::ExtensionOutputContract {

bool isCompatible(ExtensionOutputKind output, ExtensionResultDelivery result) {
    using R = ExtensionResultDelivery;
    switch (output) {
        case ExtensionOutputKind::text:
            return result == R::preview || result == R::paste || result == R::copy ||
                   result == R::pasteOrCopy;
        case ExtensionOutputKind::file:
            return result == R::preview || result == R::copy || result == R::open || result == R::save;
        case ExtensionOutputKind::none:
            return false;
        case ExtensionOutputKind::dynamic:
            return true;
    }
    // Reached only by a value outside the named enumerators, which is then compatible with
    // nothing.
    return false;
}

std::optional<ExtensionResultDelivery> defaultResult(ExtensionOutputKind output) {
    switch (output) {
        case ExtensionOutputKind::text:
            return ExtensionResultDelivery::pasteOrCopy;
        case ExtensionOutputKind::file:
        case ExtensionOutputKind::dynamic:
            return ExtensionResultDelivery::preview;
        case ExtensionOutputKind::none:
            return std::nullopt;
    }
    return std::nullopt;
}

// Deliveries that fit both kinds, preview and copy, count as text; only open and save point to a
// file.
ExtensionOutputKind inferredOutput(ExtensionResultDelivery result) {
    switch (result) {
        case ExtensionResultDelivery::open:
        case ExtensionResultDelivery::save:
            return ExtensionOutputKind::file;
        case ExtensionResultDelivery::preview:
        case ExtensionResultDelivery::paste:
        case ExtensionResultDelivery::copy:
        case ExtensionResultDelivery::pasteOrCopy:
            return ExtensionOutputKind::text;
    }
    return ExtensionOutputKind::text;
}

// The action's own declaration wins over the package's, separately for output and result, so the
// two may come from different places. The last member returned is true only when a wanted delivery
// was replaced.
Effective resolveEffective(std::optional<ExtensionOutputKind> declaredOutput,
                           std::optional<ExtensionResultDelivery> declaredResult,
                           std::optional<ExtensionOutputKind> manifestOutput,
                           std::optional<ExtensionResultDelivery> manifestResult,
                           std::optional<bool> isInline) {
    auto output = declaredOutput ? declaredOutput : manifestOutput;
    const auto result = declaredResult ? declaredResult : manifestResult;
    // Inline overrides even a declared output. An inline action declaring file and save becomes
    // text; save does not fit text, so the outcome is text, pasteOrCopy and true.
    if (isInline.value_or(false)) {
        output = ExtensionOutputKind::text;
    } else if (!output) {
        if (!result) return {ExtensionOutputKind::none, std::nullopt, false};
        output = inferredOutput(*result);
    }
    if (!result) return {*output, defaultResult(*output), false};
    if (isCompatible(*output, *result)) return {*output, result, false};
    // With output none and a package result of copy, this gives none, no delivery and true.
    return {*output, defaultResult(*output), true};
}

// The package may be null; the action's declarations then stand alone.
Effective resolveEffective(const ExtensionActionMetadata& action, const ExtensionMetadata* package) {
    return resolveEffective(action.output, action.result, package ? package->output : std::nullopt,
                            package ? package->result : std::nullopt, action.isInline);
}

}  // namespace core::ExtensionOutputContract
