#pragma once

#include "Core/Actions/Action.hpp"
#include "Core/Actions/Builtin/CalendarAction.hpp"
#include "Core/Actions/Builtin/DefineAction.hpp"
#include "Core/Settings/SettingsStore.hpp"
#include "Core/System/SystemPaths.hpp"

/// Core's twelve built-in text actions, in their registration order. The application registers
/// its own built-ins separately.
namespace core::BuiltinRegistry {

/// A new list at every call. The store is shared by the search, define and calendar actions and
/// must outlive them; the lookup goes to the define action; event files go to the paths'
/// temporary folder.
ActionList makeCoreBuiltins(SettingsStore& settingsStore, DefineAction::Lookup dictionaryLookup,
                            const SystemPaths& paths);
/// The same with the calendar's folder, clock and zone given.
ActionList makeCoreBuiltins(SettingsStore& settingsStore, DefineAction::Lookup dictionaryLookup,
                            CalendarAction::Environment calendarEnvironment);

}  // namespace core::BuiltinRegistry
