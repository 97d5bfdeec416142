#include "platform/portable/lazy_bind.h"

#include <dlfcn.h>

#include <atomic>

namespace {

// One handle per library, opened once; nullptr when not yet tried or when
// the library is not there (tried then records the attempt). Stubs may first
// be called from SDL's threads at once: each slot is set by whoever gets
// there first, and a second dlopen of the same library only counts up.
constexpr int maxLibraries = 32; // make_stubs.sh holds the list to this
std::atomic<void*> handles[maxLibraries];
std::atomic<bool> tried[maxLibraries];

void* openLibrary(int library)
{
    if (!tried[library].load(std::memory_order_acquire)) {
        handles[library].store(dlopen(lazyLibraryNames[library], RTLD_NOW | RTLD_LOCAL), std::memory_order_release);
        tried[library].store(true, std::memory_order_release);
    }
    return handles[library].load(std::memory_order_acquire);
}

} // namespace

extern "C" void* lazyBind(unsigned index)
{
    const LazySymbol& symbol = lazySymbols[index];
    void* handle = openLibrary(symbol.library);
    void* address = handle ? dlsym(handle, symbol.name) : nullptr;
    if (!address)
        address = reinterpret_cast<void*>(symbol.fallback);
    __atomic_store_n(&lazyAddresses[index], address, __ATOMIC_RELEASE);
    return address;
}

extern "C" long lazyReturnZero()
{
    return 0;
}

extern "C" long lazyReturnMinusOne()
{
    return -1;
}

extern "C" const char* lazyReturnEmptyText()
{
    return "";
}

// X11's BadRequest: what an extension's QueryVersion returns when the server
// or the library lacks it.
extern "C" long lazyReturnBadRequest()
{
    return 1;
}
