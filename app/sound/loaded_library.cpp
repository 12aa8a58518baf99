#include "loaded_library.h"

#include <dlfcn.h>

namespace mezamerun::sound {

LoadedLibrary::LoadedLibrary(const char* soname)
{
    // Every call is bound at once, so that a missing one shows here and not
    // at the moment it is first called; local, so that its names clash with
    // nothing the program loads later.
    handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle_)
        failure_ = dlerror();
}

void* LoadedLibrary::address(const char* name)
{
    if (!handle_)
        return nullptr;
    dlerror();
    void* found = dlsym(handle_, name);
    if (!found && failure_.empty()) {
        const char* why = dlerror();
        failure_ = why ? why : std::string(name) + " is missing";
    }
    return found;
}

} // namespace mezamerun::sound
