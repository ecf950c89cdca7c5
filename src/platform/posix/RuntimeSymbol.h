#pragma once
// Libraries the backend opens at run time (dlopen) rather than links: one of
// their functions, found by name, into a pointer of the library's own type.
#include <dlfcn.h>

namespace plat::posix {

template <class Fn> bool bindSymbol(void* library, const char* name, Fn& slot)
{
    slot = reinterpret_cast<Fn>(dlsym(library, name));
    return slot != nullptr;
}

} // namespace plat::posix
