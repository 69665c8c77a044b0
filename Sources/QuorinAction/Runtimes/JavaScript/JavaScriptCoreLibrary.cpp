#include "QuorinAction/Runtimes/JavaScript/JavaScriptCoreLibrary.hpp"

#include "Core/System/Error.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/SharedLibrary.hpp"

namespace app {

namespace {

std::string failurePrefix() { return core::L("The JavaScript engine could not be loaded: "); }

}  // namespace

JavaScriptCoreLibrary JavaScriptCoreLibrary::load(const char* soname) {
    core::SharedLibrary library(soname, errorDomain, failurePrefix());
    JavaScriptCoreLibrary table;
#define VELLOQ_JSC_LOOKUP(name) library.lookUp(table.name, #name);
    VELLOQ_JSC_FUNCTIONS(VELLOQ_JSC_LOOKUP)
#undef VELLOQ_JSC_LOOKUP
    library.keep();
    return table;
}

const JavaScriptCoreLibrary& JavaScriptCoreLibrary::shared() {
    static const core::LoadedOnce<JavaScriptCoreLibrary> loaded([] {
        auto library = load("libjavascriptcoregtk-4.1.so.0");
        // The engine's default traps interrupt running code by signals, which (measured here)
        // missed optimized loops after heavy allocation: the time limit never fired. Polling
        // traps check at every loop edge. Options are read when the first context is made, so
        // this comes before any.
        if (!library.jsc_options_set_boolean("usePollingTraps", 1)) {
            throw core::Error(errorDomain, 1, failurePrefix() + "the engine refused polling traps");
        }
        return library;
    });
    return loaded.get();
}

}  // namespace app
