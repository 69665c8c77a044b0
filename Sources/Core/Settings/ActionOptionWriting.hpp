#pragma once

#include <string>

#include "Core/Actions/ExtensionOption.hpp"

namespace core {

/// Stores values of an action's options; the counterpart of ActionOptionReading. A writer that
/// keeps some values outside the settings (secret options in the keyring) throws core::Error,
/// with a description to show the user, when it cannot store or remove one.
class ActionOptionWriting {
  public:
    virtual ~ActionOptionWriting() = default;

    virtual void setStringValue(const std::string& value, const std::string& actionID,
                                const ExtensionOption& option) = 0;
    /// Afterwards the option reads as its default.
    virtual void clearValue(const std::string& actionID, const ExtensionOption& option) = 0;
};

}  // namespace core
