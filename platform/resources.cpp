#include "platform/resources.h"

namespace {

// The embedded resources unless a test sets others.
ResourceOps resourceOps = embeddedResourceOps();

} // namespace

std::span<const std::uint8_t> findResource(const char* type, const char* name)
{
    return resourceOps.find(type, name);
}

void setResourceOps(const ResourceOps& ops)
{
    resourceOps = ops;
}
