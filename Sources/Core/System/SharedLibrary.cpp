/*
 * Opens a library by its soname and turns a failed open or symbol lookup into an error carrying
 * the owner's domain and prefix.
 */
#include "Core/System/SharedLibrary.hpp"

#include <dlfcn.h>

namespace core {

SharedLibrary::SharedLibrary(std::string soname, std::string errorDomain, std::string failurePrefix)
    : soname_(std::move(soname)),
      errorDomain_(std::move(errorDomain)),
      failurePrefix_(std::move(failurePrefix)) {
    handle_ = ::dlopen(soname_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* reason = ::dlerror();
        // Throwing here skips the destructor, and there is no handle to close.
        throw failure(reason ? reason : soname_);
    }
}

SharedLibrary::~SharedLibrary() {
    if (handle_) ::dlclose(handle_);
}

Error SharedLibrary::failure(const std::string& reason) const {
    return Error(errorDomain_, 1, failurePrefix_ + reason);
}

void* SharedLibrary::address(const char* name) const {
    // Uses the handle that `keep()` clears, so lookups belong before it.
    void* found = ::dlsym(handle_, name);
    if (!found) throw failure(soname_ + " has no " + name);
    return found;
}

}  // namespace core
