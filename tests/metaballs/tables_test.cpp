// The marching-cubes tables, checked by what they must satisfy rather than
// against a copy: one wrong entry among 4,096 tears a hole in the shells.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "metaballs/metaballs.h"

namespace {

bool below(int caseIndex, int corner)
{
    return (caseIndex >> corner) & 1;
}

// The six cube faces as their four edges.
constexpr int faceEdges[6][4] = {
    {0, 1, 2, 3}, {4, 5, 6, 7}, {0, 9, 4, 8}, {1, 10, 5, 9}, {2, 11, 6, 10}, {3, 8, 7, 11},
};

int faceOf(int e1, int e2)
{
    for (int f = 0; f < 6; ++f) {
        bool has1 = false, has2 = false;
        for (int e : faceEdges[f]) {
            has1 |= e == e1;
            has2 |= e == e2;
        }
        if (has1 && has2)
            return f;
    }
    return -1;
}

} // namespace

TEST(Tables, EdgeIsCutExactlyWhenItsCornersDiffer)
{
    for (int i = 0; i < 256; ++i)
        for (int e = 0; e < 12; ++e) {
            const bool differ = below(i, edgeCorners[e][0]) != below(i, edgeCorners[e][1]);
            EXPECT_EQ(((edgeTable[i] >> e) & 1) != 0, differ) << "case " << i << " edge " << e;
        }
    EXPECT_EQ(edgeTable[1], 0x109);
}

TEST(Tables, RowsAreTrianglesOnCutEdgesEndedByMinusOne)
{
    for (int i = 0; i < 256; ++i) {
        int length = 0;
        while (length < 16 && triangleTable[i][length] != -1)
            ++length;
        ASSERT_LT(length, 16) << "case " << i;
        EXPECT_EQ(length % 3, 0) << "case " << i;
        for (int k = length; k < 16; ++k)
            EXPECT_EQ(triangleTable[i][k], -1) << "case " << i;
        for (int k = 0; k < length; ++k) {
            const int e = triangleTable[i][k];
            ASSERT_TRUE(e >= 0 && e < 12) << "case " << i;
            EXPECT_TRUE((edgeTable[i] >> e) & 1) << "case " << i << " uses uncut edge " << e;
        }
        EXPECT_EQ(length == 0, edgeTable[i] == 0) << "case " << i;
    }
    EXPECT_EQ(triangleTable[1][0], 0);
    EXPECT_EQ(triangleTable[1][1], 8);
    EXPECT_EQ(triangleTable[1][2], 3);
}

// Inside one cube each case's triangles form a surface whose border lies on the
// cube's faces: a side across the inside is shared by two triangles, a side on a
// face belongs to one, and on every face each cut edge ends exactly one side.
TEST(Tables, EveryCaseIsClosedUpToTheCubeFaces)
{
    for (int i = 1; i < 255; ++i) {
        std::map<std::pair<int, int>, int> sides;
        for (const std::int8_t* t = triangleTable[i]; *t != -1; t += 3)
            for (int k = 0; k < 3; ++k) {
                const int a = t[k], b = t[(k + 1) % 3];
                ASSERT_NE(a, b) << "case " << i;
                ++sides[{std::min(a, b), std::max(a, b)}];
            }
        int faceEnds[6][12] = {};
        for (const auto& [side, count] : sides) {
            const int face = faceOf(side.first, side.second);
            EXPECT_EQ(count, face < 0 ? 2 : 1) << "case " << i << " side " << side.first << "-" << side.second;
            if (face >= 0) {
                ++faceEnds[face][side.first];
                ++faceEnds[face][side.second];
            }
        }
        for (int f = 0; f < 6; ++f)
            for (int e : faceEdges[f])
                EXPECT_EQ(faceEnds[f][e], (edgeTable[i] >> e) & 1) << "case " << i << " face " << f << " edge " << e;
    }
}
