/*
 * Checks resource lookup, first without and then with a substitute finder, and that an OpenGL
 * clear reaches the offscreen pixel buffer.
 */
#include "platform/resources.h"

#include <gtest/gtest.h>

#include "platform/gl.h"
#include "platform/offscreen.h"

namespace {

const std::uint8_t fakeBytes[] = {1, 2, 3};

std::span<const std::uint8_t> findFake(const char*, const char* name)
{
    if (std::string_view(name) == "FAKE")
        return fakeBytes;
    return {};
}

} // namespace

TEST(Resources, UnknownNameIsEmpty)
{
    EXPECT_EQ(findResource("BITMAP", "NO_SUCH_RESOURCE").data(), nullptr);
}

TEST(Resources, DoubleTakesThePlaceOfTheEmbeddedTable)
{
    setResourceOps({findFake});
    EXPECT_EQ(findResource("MUSIC", "FAKE").size(), 3u);
    EXPECT_TRUE(findResource("MUSIC", "XM").empty());
    // A failed EXPECT does not leave the test, so the embedded table is put back even then.
    setResourceOps(embeddedResourceOps());
}

TEST(Offscreen, DrawsIntoItsBuffer)
{
    ASSERT_TRUE(openOffscreenContext(4, 2));
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    // Bytes 0 and 1 are red and green: clearing to 1.0 gives 255, to 0 gives 0.
    EXPECT_EQ(offscreenPixels()[0], 255);
    EXPECT_EQ(offscreenPixels()[1], 0);
    closeOffscreenContext();
}
