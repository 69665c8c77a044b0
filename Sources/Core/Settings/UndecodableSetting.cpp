/*
 * Logs a stored value of the wrong kind, remembering its JSON text under the setting's name so
 * that repeated reads stay quiet.
 */
#include "Core/Settings/UndecodableSetting.hpp"

#include "Core/Log.hpp"

namespace core {

void UndecodableSettingWarnings::warn(const std::string& name, const PropertyList& stored,
                                      const std::optional<json::Json>& plainDefault) {
    auto text = json::dump(toJson(stored));
    {
        const std::scoped_lock lock(mutex_);
        auto& last = warned_[name];
        // Only the latest text is remembered: a value changed from A to B and back to A is warned
        // about three times.
        if (last == text) return;
        last = std::move(text);
    }
    const auto example = plainDefault ? json::dump(json::Json{{name, *plainDefault}}) : std::string("{}");
    // The value stays private: the name and the example say what to write.
    Log::settings().warning(
        "The settings file gives {} the value {}, which is not of the setting's kind: its default is used. "
        "Write the plain value, as in {}",
        pub(name), stored, pub(example));
}

}  // namespace core
