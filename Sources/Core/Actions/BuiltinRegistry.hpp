#pragma once

#include "Core/Actions/Action.hpp"
#include "Core/Actions/Builtin/CalendarAction.hpp"
#include "Core/Actions/Builtin/DefineAction.hpp"
#include "Core/Settings/SettingsStore.hpp"

/// Core's twelve built-in text actions, in their registration order. The application registers
/// its own built-ins separately.
namespace core::BuiltinRegistry {

/// A new list at every call. The store is shared by the search, define and calendar actions and
/// must outlive them; the lookup goes to the define action.
ActionList makeCoreBuiltins(SettingsStore& settingsStore, DefineAction::Lookup dictionaryLookup,
                            CalendarAction::Environment calendarEnvironment = CalendarAction::Environment::standard());

}  // namespace core::BuiltinRegistry
