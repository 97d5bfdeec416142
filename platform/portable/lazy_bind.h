#pragma once
// The portable Linux intro's late binding of the libraries SDL2's static
// archive calls directly (Debian builds it without SDL's own dlopen).
// Each such function is a stub (generated from the archive and the installed
// libraries: CMakeLists.txt here) that on its first call opens its library,
// finds the function, keeps its address and jumps there; later calls jump
// straight. A library that is not installed gives a fallback that fails the
// way SDL checks for (a null pointer, False, an error code), so SDL leaves
// that driver or extension out and the intro starts on what is there.
extern "C" {

using LazyFallback = void (*)();

struct LazySymbol {
    int library; // index into lazyLibraryNames
    const char* name;
    LazyFallback fallback;
};

// Generated: the libraries by file name, every stub's symbol, and the
// address each stub jumps to (its binder until bound).
extern const char* const lazyLibraryNames[];
extern const LazySymbol lazySymbols[];
extern void* lazyAddresses[];

// Called by a stub's first call (lazy_stubs.S): the address to jump to.
void* lazyBind(unsigned index);

// The fallbacks.
long lazyReturnZero();
long lazyReturnMinusOne();
const char* lazyReturnEmptyText();
long lazyReturnBadRequest();
}
