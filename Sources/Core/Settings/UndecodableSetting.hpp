#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "Core/System/Json.hpp"
#include "Core/System/PropertyList.hpp"

namespace core {

/// Tells the user, once per setting and stored value, that the settings file holds a value of
/// another kind than the setting's, so its default is used: a hand-edited file often holds the
/// quoted text `--dump-settings` prints rather than the plain value. One per settings store;
/// any thread.
class UndecodableSettingWarnings {
  public:
    /// `plainDefault` is the setting's default in the form to write.
    void warn(const std::string& name, const PropertyList& stored, const std::optional<json::Json>& plainDefault);

  private:
    std::mutex mutex_;
    // The stored value last warned about, per setting: a value the user changes is told again.
    std::map<std::string, std::string> warned_;
};

}  // namespace core
