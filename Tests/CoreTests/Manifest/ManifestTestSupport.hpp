#pragma once

#include <unicode/locid.h>

#include <string>

#include "Core/Extensions/Manifest/ExtensionManifestStore.hpp"
#include "Core/System/Error.hpp"

namespace testsupport {

/// Sets the ICU default locale for one scope.
class ScopedDefaultLocale {
  public:
    explicit ScopedDefaultLocale(const char* name) : previous_(icu::Locale::getDefault()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
    }
    ~ScopedDefaultLocale() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(previous_, status);
    }
    ScopedDefaultLocale(const ScopedDefaultLocale&) = delete;
    ScopedDefaultLocale& operator=(const ScopedDefaultLocale&) = delete;

  private:
    icu::Locale previous_;
};

/// The description of the error that rejects the manifest text, or "decoded".
inline std::string manifestRejection(const std::string& text) {
    try {
        core::ExtensionManifestStore::decodeManifest(text);
        return "decoded";
    } catch (const core::Error& error) {
        return error.description();
    }
}

}  // namespace testsupport
