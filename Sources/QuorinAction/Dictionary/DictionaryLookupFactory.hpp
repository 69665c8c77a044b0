#pragma once

#include "Core/Actions/Builtin/DefineAction.hpp"

namespace app {

/// The dictionary lookup the application hands to the result handler and to Core's define
/// action.
class DictionaryLookupFactory final {
public:
    DictionaryLookupFactory() = delete;

    /// The definitions of the dictd databases installed on this machine
    /// (`LocalDictionary::standardFolders`), trimmed; nothing when none has the word. One
    /// dictionary for the process, made at the first call, which starts reading its indexes on
    /// a worker. Callable from any thread.
    static core::DefineAction::Lookup systemLookup();
};

}  // namespace app
