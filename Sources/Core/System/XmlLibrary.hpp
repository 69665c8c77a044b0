#pragma once

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

namespace core {

// The libxml2 functions this system calls, in one list: each becomes a member of `XmlLibrary`
// under its own name.
#define VELLOQ_XML_FUNCTIONS(X) \
    X(xmlInitParser)            \
    X(xmlReadMemory)            \
    X(htmlReadMemory)           \
    X(xmlFreeDoc)               \
    X(xmlDocGetRootElement)     \
    X(xmlNodeGetContent)

/// libxml2 (the text of clipboard HTML, the update feed), opened when first needed rather than
/// with the process.
struct XmlLibrary {
#define VELLOQ_XML_MEMBER(name) decltype(&::name) name = nullptr;
    VELLOQ_XML_FUNCTIONS(VELLOQ_XML_MEMBER)
#undef VELLOQ_XML_MEMBER
    /// libxml2's deallocator is a variable holding a function, not a function.
    xmlFreeFunc* freeFunction = nullptr;

    /// Frees memory the library handed out (such as `xmlNodeGetContent`'s result).
    void free(void* memory) const { (*freeFunction)(memory); }

    static constexpr const char* errorDomain = "Velloq.XML";

    /// The process's libxml2 ("libxml2.so.2"), loaded and its parser initialised once, by
    /// whichever thread asks first, so parsing may then run on any thread. Throws `core::Error`
    /// (domain `errorDomain`) naming what is missing when it could not be loaded.
    static const XmlLibrary& shared();
};

}  // namespace core
