#pragma once
// Resources embedded in the executable (resources/), found by type and name,
// e.g. ("BITMAP", "IDB_FONT") or ("MUSIC", "XM"). The lookup goes through a
// table of one function so a test can put a double in its place.
#include <cstdint>
#include <span>

struct EmbeddedResource {
    const char* type;
    const char* name;
    const unsigned char* begin;
    const unsigned char* end;
};

struct ResourceOps {
    // The resource's bytes, or an empty span (data() null) when there is none.
    std::span<const std::uint8_t> (*find)(const char* type, const char* name);
};

// The operations in force; the embedded ones unless a test set others.
std::span<const std::uint8_t> findResource(const char* type, const char* name);
void setResourceOps(const ResourceOps& ops);
const ResourceOps& embeddedResourceOps();
