/*
 * Builds the list of core actions, passing the caller's settings store by reference to the ones
 * that need it. The overload taking system paths only prepares a calendar environment and
 * forwards, so the list is written in one place.
 */
#include "Core/Actions/BuiltinRegistry.hpp"

#include "Core/Actions/Builtin/CalculateAction.hpp"
#include "Core/Actions/Builtin/ClipboardActions.hpp"
#include "Core/Actions/Builtin/SearchAction.hpp"
#include "Core/Actions/Builtin/TextTransformActions.hpp"

namespace core::BuiltinRegistry {

ActionList makeCoreBuiltins(SettingsStore& settingsStore, DefineAction::Lookup dictionaryLookup,
                            const SystemPaths& paths) {
    CalendarAction::Environment environment;
    // Only the folder is set; the environment's other fields keep their defaults.
    environment.temporaryFolder = paths.temporaryDirectory;
    return makeCoreBuiltins(settingsStore, std::move(dictionaryLookup), std::move(environment));
}

ActionList makeCoreBuiltins(SettingsStore& settingsStore, DefineAction::Lookup dictionaryLookup,
                            CalendarAction::Environment calendarEnvironment) {
    using Style = CaseTransformAction::Style;
    // The case styles need entries of their own beside the group: it finds its members by id
    // prefix in the list it is given, and creates none.
    return {
        std::make_shared<SearchAction>(settingsStore),
        std::make_shared<CopyAction>(),
        std::make_shared<CutAction>(),
        std::make_shared<PasteAction>(),
        std::make_shared<CalculateAction>(),
        std::make_shared<DefineAction>(std::move(dictionaryLookup), settingsStore),
        std::make_shared<CalendarAction>(settingsStore, std::move(calendarEnvironment)),
        std::make_shared<TransformAction>(),
        std::make_shared<CaseTransformAction>(Style::upper),
        std::make_shared<CaseTransformAction>(Style::lower),
        std::make_shared<CaseTransformAction>(Style::title),
        std::make_shared<WordCountAction>(),
    };
}

}  // namespace core::BuiltinRegistry
