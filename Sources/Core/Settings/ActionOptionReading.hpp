#pragma once

#include <string>

#include "Core/Actions/ExtensionOption.hpp"

namespace core {

/// Reads the current value of an action's option. The application installs the settings-backed
/// store, or its own reader that answers secret options from the keyring and the rest from it.
class ActionOptionReading {
  public:
    virtual ~ActionOptionReading() = default;

    /// The stored text when it is not empty, else the option's default, else "".
    virtual std::string stringValue(const std::string& actionID, const ExtensionOption& option) const = 0;
};

}  // namespace core
