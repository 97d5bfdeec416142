// The resources linked into the executable as data (resources/CMakeLists.txt
// assembles them in), looked up in their table.
#include "platform/resources.h"

#include <cstring>

// Defined by the file that resources/CMakeLists.txt generates; the table ends
// with an all-null entry so it is never empty.
extern const EmbeddedResource embeddedResources[];
extern const int embeddedResourceCount;

namespace {

std::span<const std::uint8_t> findEmbedded(const char* type, const char* name)
{
    for (int i = 0; i < embeddedResourceCount; ++i) {
        const EmbeddedResource& r = embeddedResources[i];
        if (std::strcmp(r.type, type) == 0 && std::strcmp(r.name, name) == 0)
            return {r.begin, static_cast<std::size_t>(r.end - r.begin)};
    }
    return {};
}

constexpr ResourceOps embeddedOps{findEmbedded};

} // namespace

const ResourceOps& embeddedResourceOps()
{
    return embeddedOps;
}
