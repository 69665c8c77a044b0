// Feeds arbitrary bytes to the manifest decoder and, when they decode, to validation, the risk
// profile, the output contract and the canonical encoding. Every input must come back as a value
// or an error, without a crash, unbounded recursion or unbounded allocation; a decoded manifest
// must write the same canonical form again after being read back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Core/Extensions/Manifest/ExtensionManifestStore.hpp"
#include "Core/Extensions/Manifest/ExtensionOutputContract.hpp"
#include "Core/Extensions/Manifest/ManifestValidator.hpp"
#include "Core/Extensions/Trust/ExtensionRiskProfile.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    core::ExtensionMetadata manifest;
    try {
        manifest = core::ExtensionManifestStore::decodeManifest(bytes);
    } catch (const core::Error& error) {
        if (error.description().empty()) __builtin_trap();
        return 0;
    }

    const auto record = core::ManifestValidator::shared().validate(manifest, bytes);
    if (record.fingerprint.size() != 64) __builtin_trap();
    for (const auto& issue : record.issues) {
        if (issue.description().empty()) __builtin_trap();
    }
    for (const auto& warning : record.warnings) {
        if (warning.description().empty()) __builtin_trap();
    }
    (void)core::ExtensionRiskProfile(manifest);
    for (const auto& action : manifest.actions) {
        (void)core::ExtensionOutputContract::resolveEffective(action, &manifest);
    }

    // The written form is canonical: reading it back and writing again gives the same JSON.
    const auto written = manifest.toJson();
    if (core::ExtensionMetadata::fromJson(written).toJson() != written) __builtin_trap();
    return 0;
}
