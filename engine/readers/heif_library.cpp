/*
 * Looks up every function in the shared list from libheif at run time into a HeifLibrary of
 * pointers, each typed as the header declares it. heifLibrary loads once through function-local
 * statics and keeps the handle open; it returns null unless every symbol was found.
 */
#include "readers/heif_library.h"

#include <dlfcn.h>

namespace {

// The run-time name (its SONAME): development files need not be installed.
constexpr const char* kLibheif = "libheif.so.1";

bool load(HeifLibrary& library)
{
    void* handle = dlopen(kLibheif, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return false;
    bool complete = true;
// Every listed name is looked up even after one is missing; any null pointer marks the load
// incomplete.
#define VELMORA_HEIF_RESOLVE(name)                                                                 \
    library.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                      \
    complete = complete && library.name != nullptr;
    VELMORA_HEIF_FUNCTIONS(VELMORA_HEIF_RESOLVE)
#undef VELMORA_HEIF_RESOLVE
    return complete;
}

} // namespace

const HeifLibrary* heifLibrary()
{
    static HeifLibrary library;
    // Static initialisation runs load exactly once, even when several threads call first together,
    // and a failed load is not retried.
    static const bool loaded = load(library);
    return loaded ? &library : nullptr;
}
