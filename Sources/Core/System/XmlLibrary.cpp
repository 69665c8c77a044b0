/*
 * Opens libxml2 at run time, fills one table of function pointers by symbol name and hands out
 * that same table on each call.
 */
#include "Core/System/XmlLibrary.hpp"

#include "Core/System/Localization.hpp"
#include "Core/System/SharedLibrary.hpp"

namespace core {

const XmlLibrary& XmlLibrary::shared() {
    static const LoadedOnce<XmlLibrary> loaded([] {
        SharedLibrary library("libxml2.so.2", errorDomain, L("The XML library could not be loaded: "));
        XmlLibrary table;
#define VELLOQ_XML_LOOKUP(name) library.lookUp(table.name, #name);
        VELLOQ_XML_FUNCTIONS(VELLOQ_XML_LOOKUP)
#undef VELLOQ_XML_LOOKUP
        library.lookUp(table.freeFunction, "xmlFree");
        library.keep();
        // Goes through a pointer filled above, so it must follow the lookups.
        table.xmlInitParser();
        return table;
    });
    return loaded.get();
}

}  // namespace core
