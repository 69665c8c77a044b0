/*
 * Opens the Hunspell shared library on the first call and fills a table of its function pointers
 * from the header's macro list, so a function added to that list is looked up here too.
 */
#include "QuorinAction/BuiltinActions/HunspellLibrary.hpp"

#include "Core/System/Localization.hpp"
#include "Core/System/SharedLibrary.hpp"

namespace app {

const HunspellLibrary& HunspellLibrary::shared() {
    static const core::LoadedOnce<HunspellLibrary> loaded([] {
        core::SharedLibrary library("libhunspell-1.7.so.0", errorDomain, core::L("The spell checker could not be loaded: "));
        HunspellLibrary table;
#define VELLOQ_HUNSPELL_LOOKUP(name) library.lookUp(table.name, #name);
        VELLOQ_HUNSPELL_FUNCTIONS(VELLOQ_HUNSPELL_LOOKUP)
#undef VELLOQ_HUNSPELL_LOOKUP
        library.keep();
        return table;
    });
    return loaded.get();
}

}  // namespace app
