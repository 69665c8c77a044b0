/*
 * Opens `libz.so.1` on first use and fills a table of function pointers, with one lookup for each
 * name in the header's function list, so a name added there is loaded here as well.
 */
#include "QuorinAction/Dictionary/ZlibLibrary.hpp"

#include "Core/System/Localization.hpp"
#include "Core/System/SharedLibrary.hpp"

namespace app {

const ZlibLibrary& ZlibLibrary::shared() {
    static const core::LoadedOnce<ZlibLibrary> loaded([] {
        core::SharedLibrary library("libz.so.1", errorDomain, core::L("The decompression library could not be loaded: "));
        ZlibLibrary table;
#define VELLOQ_ZLIB_LOOKUP(name) library.lookUp(table.name, #name);
        VELLOQ_ZLIB_FUNCTIONS(VELLOQ_ZLIB_LOOKUP)
#undef VELLOQ_ZLIB_LOOKUP
        library.keep();
        return table;
    });
    return loaded.get();
}

}  // namespace app
