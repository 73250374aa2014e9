/*
 * Opens a library with dlopen, looks up its functions and keeps the first failure as text, which
 * is what marks the library unusable.
 */
#include "formats/SharedLibrary.h"

#include <dlfcn.h>

#include "formats/LibraryStandardError.h"

// RTLD_NOW resolves the library's undefined functions here, so a missing one fails the load
// instead of a later call.
SharedLibrary::SharedLibrary(const char* soname) : handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL))
{
    if (!handle_) {
        const char* reason = dlerror();
        error_ = std::string(soname) + " cannot be loaded" + (reason ? std::string(": ") + reason : std::string());
    }
}

void* SharedLibrary::Symbol(const char* name)
{
    if (!handle_)
        return nullptr;
    void* symbol = dlsym(handle_, name);
    if (!symbol && error_.empty())
        error_ = std::string("the installed library lacks ") + name;
    return symbol;
}

void* SharedLibrary::OptionalSymbol(const char* name)
{
    // Searches the library's own dependencies too.
    return handle_ ? dlsym(handle_, name) : nullptr;
}

void SharedLibrary::DiscardStandardError()
{
    if (handle_)
        DiscardLibraryStandardError(handle_);
}
