/*
 * Wraps a process-wide `LocalDictionary` in a callable: the first call builds it and starts its
 * preload, and each lookup handed out shares ownership of that one object.
 */
#include "QuorinAction/Dictionary/DictionaryLookupFactory.hpp"

#include <memory>

#include "QuorinAction/Dictionary/LocalDictionary.hpp"

namespace app {

core::DefineAction::Lookup DictionaryLookupFactory::systemLookup() {
    static const std::shared_ptr<LocalDictionary> dictionary = [] {
        auto made = std::make_shared<LocalDictionary>(LocalDictionary::standardFolders());
        made->preload();
        return made;
    }();
    return [dictionary = dictionary](const std::string& term) { return dictionary->define(term); };
}

}  // namespace app
