/*
 * Holds the one window table, swapped by copy.
 */
#include "platform/window.h"

namespace {

WindowOps ops;

} // namespace

const WindowOps& windowOps()
{
    return ops;
}

void setWindowOps(const WindowOps& newOps)
{
    // References already returned by windowOps() see the change.
    ops = newOps;
}
