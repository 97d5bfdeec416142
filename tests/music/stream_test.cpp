/*
 * Checks that reads, seeks and position queries stay inside a 500-byte block, first on resource
 * streams directly, then through the table of operations behind song files. The fixture swaps the
 * resource lookup for a fake one and puts the embedded one back after each test. The operation
 * table is shared between tests and not reset here, so a test that uses it registers its own
 * operations first.
 */
#include "music/stream.h"

#include "platform/resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

namespace {

// The counter is a byte and wraps after 255, so the byte at offset i is i % 256: offset 490 holds
// 234. The fake lookup returns a view of this vector, so it must not be resized while a stream is
// open.
std::vector<std::uint8_t> bytes500 = [] {
    std::vector<std::uint8_t> v(500);
    std::iota(v.begin(), v.end(), 0);
    return v;
}();

// A resource layer holding one "MUSIC" resource "XM" of 500 bytes.
struct FakeResources : testing::Test {
    void SetUp() override
    {
        setResourceOps({[](const char* type, const char* name) -> std::span<const std::uint8_t> {
            if (std::strcmp(type, "MUSIC") == 0 && std::strcmp(name, "XM") == 0)
                return bytes500;
            return {};
        }});
    }
    void TearDown() override { setResourceOps(embeddedResourceOps()); }
};

TEST_F(FakeResources, ReadsStopAtTheEnd)
{
    ResourceStream* s = resourceOpen("XM");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->size, 500);
    resourceSeek(s, 490, 0);
    std::uint8_t buffer[20];
    std::memset(buffer, 0xEE, sizeof buffer);
    resourceRead(buffer, 10, s); // exactly what remains
    EXPECT_EQ(resourceTell(s), 500);
    EXPECT_EQ(buffer[0], 490 % 256);
    EXPECT_EQ(buffer[9], 499 % 256);
    EXPECT_EQ(buffer[10], 0xEE);
    buffer[0] = 0xEE;
    resourceRead(buffer, 10, s); // nothing left
    EXPECT_EQ(buffer[0], 0xEE);
    EXPECT_EQ(resourceTell(s), 500);

    // Only offsets 495 to 499 remain, so five bytes land in buffer[0] to buffer[4] and the 0xEE
    // fill from buffer[5] on must survive.
    resourceSeek(s, 495, 0);
    std::memset(buffer, 0xEE, sizeof buffer);
    resourceRead(buffer, 20, s); // more than remains
    EXPECT_EQ(buffer[4], 499 % 256);
    EXPECT_EQ(buffer[5], 0xEE);
    EXPECT_EQ(resourceTell(s), 500);
    resourceClose(s);
}

TEST_F(FakeResources, SeeksStayWithinTheData)
{
    struct Case {
        std::int32_t from, offset;
        std::uint8_t origin;
        std::int32_t expected;
    };
    // Origin 0 counts from the start, 1 from the current position, 2 from the end; an unknown
    // origin such as 3 leaves the position at 100. Results are clamped to 0 and 500. In the last
    // case 100 + INT32_MAX does not fit in 32 bits, yet must still end at 500.
    const Case cases[] = {
        {0, 1000, 0, 500}, {100, 0, 2, 500},   {100, 23, 1, 123}, {100, -200, 1, 0},
        {100, -5, 0, 0},   {100, -10, 2, 490}, {100, 7, 3, 100},  {100, INT32_MAX, 1, 500},
    };
    for (const Case& c : cases) {
        ResourceStream* s = resourceOpen("XM");
        resourceSeek(s, c.from, 0);
        resourceSeek(s, c.offset, c.origin);
        EXPECT_EQ(resourceTell(s), c.expected) << c.from << " " << c.offset << " " << int(c.origin);
        resourceClose(s);
    }
}

TEST_F(FakeResources, MissingResourceIsAnEmptyStream)
{
    ResourceStream* s = resourceOpen("NOPE");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->size, 0);
    EXPECT_EQ(s->data, nullptr);
    std::uint8_t b = 7;
    resourceRead(&b, 1, s);
    EXPECT_EQ(b, 7);
    resourceSeek(s, 10, 0);
    EXPECT_EQ(resourceTell(s), 0);
    resourceClose(s);
}

TEST_F(FakeResources, SongFileGoesThroughTheTable)
{
    registerResourceStreamOps();
    EXPECT_TRUE(streamOpsRegistered());
    SongFile* f = songFileOpen("XM");
    ASSERT_NE(f, nullptr);
    // 100 from the start plus 23 onwards is offset 123, whose byte is also 123; reading it moves
    // the position to 124.
    songFileSeek(f, 100, 0);
    songFileSeek(f, 23, 1);
    std::uint8_t b = 0;
    songFileRead(&b, 1, f);
    EXPECT_EQ(b, 123);
    EXPECT_EQ(songFileTell(f), 124);
    songFileClose(f);
}

TEST(StreamOpsTable, OneMissingOperationEmptiesIt)
{
    // Filling the table first means the check below proves that the incomplete registration
    // cleared it, not that it was empty all along.
    registerResourceStreamOps();
    registerStreamOps([](const char*) -> StreamHandle { return nullptr; }, nullptr,
                      [](void*, std::int32_t, StreamHandle) {}, [](StreamHandle, std::int32_t, std::uint8_t) {},
                      [](StreamHandle) { return std::int32_t{0}; });
    EXPECT_FALSE(streamOpsRegistered());
    EXPECT_EQ(songFileOpen("XM"), nullptr);

    // No file, or no table: nothing is called and tell is 0.
    std::uint8_t b = 9;
    songFileRead(&b, 1, nullptr);
    songFileSeek(nullptr, 5, 0);
    songFileClose(nullptr);
    EXPECT_EQ(songFileTell(nullptr), 0);
    EXPECT_EQ(b, 9);
}

TEST(MemoryFile, OpensTheGivenBytesUnderAnyName)
{
    setMemoryFile(bytes500);
    registerMemoryStreamOps();
    SongFile* f = songFileOpen("whatever.xm");
    ASSERT_NE(f, nullptr);
    // An offset of 0 from the end makes the position equal the size, 500.
    songFileSeek(f, 0, 2);
    EXPECT_EQ(songFileTell(f), 500);
    songFileClose(f);
}

} // namespace
