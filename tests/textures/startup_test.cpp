// The intro's start-up, off-screen, when a bitmap resource fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell.h"
#include "platform/offscreen_window.h"
#include "tests/textures/failing_resources.h"

namespace {

std::vector<std::string> shownBoxes;

MessageBoxAnswer recordBox(const char* text, const char*, MessageBoxStyle)
{
    shownBoxes.push_back(text);
    return MessageBoxAnswer::ok;
}

TEST(StartUp, AMissingOrSpoiledBitmapEndsItWithInitializationFailed)
{
    for (const FailingBitmap failing : {FailingBitmap{"IDB_LOGO", false}, FailingBitmap{"IDB_FONT", true}}) {
        // Cleared for each failure, so the comparison below also shows that one box came up and no
        // more.
        shownBoxes.clear();
        WindowOps ops = offscreenWindowOps({});
        ops.messageBox = recordBox;
        setWindowOps(ops);
        // Has to come before startUp, which looks up the bitmaps.
        makeBitmapFail(failing.name, failing.spoiled);
        EXPECT_FALSE(startUp()) << failing.name;
        EXPECT_EQ(shownBoxes, std::vector<std::string>{"Initialization Failed."}) << failing.name;
    }
    // The resource operations are shared by the whole program; put back so a later test finds the
    // real bitmaps.
    setResourceOps(embeddedResourceOps());
}

} // namespace
