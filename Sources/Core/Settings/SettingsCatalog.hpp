#pragma once

#include <vector>

#include "Core/Settings/AnySettingKey.hpp"

namespace core {

/// The settings that make up the exportable state of the system, in dump order. Owns no
/// storage: each entry reads and writes through the store it is given.
struct SettingsCatalog {
    SettingsCatalog() = delete;

    /// Forty erased keys, built anew on each call (take the list once per operation). Left
    /// out: extension trust file digests, allowed callback schemes and the log-folder
    /// migration state.
    static std::vector<AnySettingKey> coreKeys();
};

}  // namespace core
