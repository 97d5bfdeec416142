#pragma once
// A resource layer double: the embedded resources, except one bitmap that is
// missing or spoiled (cut off after its first kilobyte, headers intact).
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/resources.h"

struct FailingBitmap {
    const char* name;
    bool spoiled;
};

inline FailingBitmap failingBitmap;

inline std::span<const std::uint8_t> findWithFailingBitmap(const char* type, const char* name)
{
    const std::span<const std::uint8_t> bytes = embeddedResourceOps().find(type, name);
    if (std::string_view(name) == failingBitmap.name)
        return failingBitmap.spoiled ? bytes.first(1024) : std::span<const std::uint8_t>();
    return bytes;
}

inline void makeBitmapFail(const char* name, bool spoiled)
{
    failingBitmap = {name, spoiled};
    setResourceOps({findWithFailingBitmap});
}
