// The Win32 resources of the executable: the bitmaps through GDI give the
// texture images that the decoder makes from the files themselves (the Linux
// build's path), and the module comes out whole.
#include <gtest/gtest.h>

#include <string>

#include "platform/resources.h"
#include "textures/textures.h"

namespace {

struct BitmapCase {
    const char* name;
    std::vector<std::uint8_t> (*image)(const Bitmap&);
};

TEST(Win32Resources, BitmapsThroughGdiGiveTheTexelsOfTheFiles)
{
    for (const BitmapCase& c : {BitmapCase{"IDB_FONT", fontImage}, BitmapCase{"IDB_LOGO", logoImage}}) {
        SCOPED_TRACE(c.name);
        Bitmap fromGdi, fromFile;
        ASSERT_EQ(decodeBitmap(findResource("BITMAP", c.name), fromGdi), BitmapError::none);
        ASSERT_EQ(decodeBitmap(findResource("BMPFILE", c.name), fromFile), BitmapError::none);
        EXPECT_EQ(fromGdi.width, 1024);
        EXPECT_EQ(fromGdi.height, 256);
        EXPECT_EQ(fromGdi.width, fromFile.width);
        EXPECT_EQ(fromGdi.height, fromFile.height);
        EXPECT_TRUE(c.image(fromGdi) == c.image(fromFile));
    }
}

TEST(Win32Resources, ModuleIsTheWholeResource)
{
    const std::span<const std::uint8_t> xm = findResource("MUSIC", "XM");
    ASSERT_GT(xm.size(), 60u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(xm.data()), 17), "Extended Module: ");
}

TEST(Win32Resources, MissingOnesAreEmpty)
{
    EXPECT_EQ(findResource("BITMAP", "IDB_NONE").data(), nullptr);
    EXPECT_EQ(findResource("MUSIC", "NONE").data(), nullptr);
    EXPECT_EQ(findResource("NOTYPE", "XM").data(), nullptr);
}

} // namespace
