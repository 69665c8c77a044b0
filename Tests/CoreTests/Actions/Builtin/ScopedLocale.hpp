/*
 * Swaps ICU's process-wide default locale in the constructor and puts the saved one back in the
 * destructor, so nested instances must end in reverse order, as block scopes make them.
 */
#pragma once

#include <unicode/locid.h>

namespace testsupport {

/// Makes an ICU locale the default for the scope.
class ScopedLocale {
  public:
    explicit ScopedLocale(const char* name) : previous_(icu::Locale::getDefault()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
    }
    ~ScopedLocale() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(previous_, status);
    }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

  private:
    icu::Locale previous_;
};

}  // namespace testsupport
