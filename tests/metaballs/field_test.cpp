// The lattice, the field and the polygoniser, against the figures they must give.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>

#include "metaballs/metaballs.h"
#include "tests/metaballs/recorder.h"

namespace {

// One ball; the other three have no strength and add nothing.
void setOnlyBall(float x, float y, float z, float strength)
{
    setBall(0, x, y, z, strength);
    for (int j = 1; j < MetaballField::ballCount; ++j)
        setBall(j, 5.0f, 5.0f, 5.0f, 0.0f);
}

FieldPoint pointAt(float value, float x, float y, float z)
{
    return FieldPoint{value, x, y, z};
}

} // namespace

TEST(Lattice, PositionsRunOneStepInFromMinus095InStorageOrder)
{
    createMetaballGrid();
    const MetaballField& field = metaballField();
    ASSERT_EQ(field.points.size(), 22u * 22u * 22u);
    ASSERT_EQ(field.cells.size(), 21u * 21u * 21u);

    const float step = 1.9f / 21.0f;
    const FieldPoint& first = field.points.front();
    EXPECT_NEAR(first.x, -0.95f + step, 1e-6f);
    EXPECT_FLOAT_EQ(first.x, first.y);
    EXPECT_FLOAT_EQ(first.x, first.z);
    EXPECT_NEAR(field.points.back().x, -0.95f + 22 * step, 1e-6f);
    // Point (a, b, c) sits at (a·22 + b)·22 + c.
    const FieldPoint& p = field.points[(3 * 22 + 5) * 22 + 7];
    EXPECT_NEAR(p.x, -0.95f + 4 * step, 1e-6f);
    EXPECT_NEAR(p.y, -0.95f + 6 * step, 1e-6f);
    EXPECT_NEAR(p.z, -0.95f + 8 * step, 1e-6f);
}

TEST(Lattice, CellCornersFollowTheCornerNumbering)
{
    createMetaballGrid();
    const MetaballField& field = metaballField();
    const int a = 4, b = 9, c = 20;
    const GridCell& cell = field.cells[(a * 21 + b) * 21 + c];
    for (int k = 0; k < 8; ++k) {
        const int* d = cornerOffsets[k];
        EXPECT_EQ(cell.corners[k], &field.points[((a + d[0]) * 22 + b + d[1]) * 22 + c + d[2]]) << "corner " << k;
    }
    EXPECT_LT(cell.corners[0]->y, cell.corners[4]->y);
    EXPECT_LT(cell.corners[0]->z, cell.corners[3]->z);
}

TEST(Field, StrengthSquaredOverDistanceSquaredWithTheStrengthsSign)
{
    createMetaballGrid();
    const FieldPoint& p = metaballField().points[(10 * 22 + 10) * 22 + 10];
    const struct {
        float strength, value;
    } cases[] = {{0.2f, 0.16f}, {-0.2f, -0.16f}};
    for (const auto& test : cases) {
        setOnlyBall(p.x, p.y + 0.5f, p.z, test.strength);
        evaluateField();
        EXPECT_NEAR(p.value, test.value, 1e-6f) << "strength " << test.strength;
    }
}

// evaluateField shares work between points; every value must still be the
// sum taken point by point, ball by ball, to the last bit.
// Both forms of the evaluation: the AVX2 one where the processor has it, and the plain one.
TEST(Field, EveryValueIsThePointByPointSum)
{
    createMetaballGrid();
    for (bool vector : {false, true})
        for (double t : {0.0, 3.5, 17.25, 123.0}) {
            if (vector && !vectorMetaballLoopsAvailable())
                continue;
            useVectorMetaballLoops(vector);
            setBallPaths(t);
            setBall(2, 0.1f, -0.3f, 0.5f, -0.16f); // one negative ball too
            evaluateField();
            int differing = 0;
            for (const FieldPoint& p : metaballField().points) {
                float value = 0.0f;
                for (const Ball& ball : metaballField().balls) {
                    const double dx = double(p.x) - ball.x, dy = double(p.y) - ball.y, dz = double(p.z) - ball.z;
                    const double share = float(ball.strength * ball.strength) / (dx * dx + dy * dy + dz * dz);
                    value = float(ball.strength > 0 ? value + share : value - share);
                }
                differing += value != p.value;
            }
            EXPECT_EQ(differing, 0) << "t " << t << (vector ? ", AVX2" : ", plain");
        }
    useVectorMetaballLoops(true);
}

TEST(SetBall, IndexOutsideTheBallsChangesNothing)
{
    createMetaballGrid();
    setBall(3, 1.0f, 2.0f, 3.0f, 0.2f);
    setBall(4, 9.0f, 9.0f, 9.0f, 9.0f);
    setBall(-1, 9.0f, 9.0f, 9.0f, 9.0f);
    const Ball& ball = metaballField().balls[3];
    EXPECT_EQ(ball.x, 1.0f);
    EXPECT_EQ(ball.strength, 0.2f);
    EXPECT_EQ(metaballField().balls[0].strength, 0.0f);
}

TEST(InterpolateEdge, ExactComparisonsThenAClampedLinearStep)
{
    const struct {
        float a, b, threshold, x;
    } cases[] = {
        {0.10f, 0.20f, 0.12f, 0.2f}, // the crossing a fifth of the way along
        {0.12f, 0.20f, 0.12f, 0.0f}, // first end at the threshold
        {0.10f, 0.12f, 0.12f, 1.0f}, // second end at the threshold
        {0.12f, 0.12f, 0.12f, 0.0f}, // both: the first end wins
        {0.30f, 0.30f, 0.12f, 0.0f}, // equal ends: the first end
        {0.10f, 0.20f, 0.30f, 1.0f}, // no crossing between: mu limited to 1
        {0.10f, 0.20f, 0.05f, 0.0f}, // ... and to 0
    };
    for (const auto& test : cases) {
        const Vector3 v = interpolateEdge(pointAt(test.a, 0, 0, 0), pointAt(test.b, 1, 0, 0), test.threshold);
        EXPECT_NEAR(v.x, test.x, 1e-6f) << test.a << " " << test.b << " " << test.threshold;
        EXPECT_EQ(v.y, 0.0f);
        EXPECT_EQ(v.z, 0.0f);
    }
}

namespace {

// A free-standing unit cell with the given corner values.
struct TestCell {
    FieldPoint points[8];
    GridCell cell;

    explicit TestCell(const float (&values)[8])
    {
        for (int k = 0; k < 8; ++k) {
            const int* d = cornerOffsets[k];
            points[k] = pointAt(values[k], float(d[0]), float(d[1]), float(d[2]));
            cell.corners[k] = &points[k];
        }
    }
};

} // namespace

TEST(PolygoniseCell, CellsWhollyOnOneSideGiveNothing)
{
    setOnlyBall(0.5f, 0.5f, 0.5f, 0.2f);
    const float threshold = 0.12f;
    const float allBelow[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    const float noneBelow[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    const float allAtThreshold[8] = {threshold, threshold, threshold, threshold,
                                     threshold, threshold, threshold, threshold};
    startRecording();
    for (const auto* values : {&allBelow, &noneBelow, &allAtThreshold})
        polygoniseCell(TestCell(*values).cell, threshold);
    EXPECT_TRUE(recordedCorners.empty());
}

// A corner exactly at the threshold is not below it, and the cut edge that ends
// there puts its vertex exactly on it.
TEST(PolygoniseCell, CornerAtTheThresholdIsNotBelowAndHoldsTheVertex)
{
    setOnlyBall(-1.0f, 0.5f, 0.5f, 0.2f);
    const float threshold = 0.12f;
    const float values[8] = {threshold, 0.0f, 1, 1, 1, 1, 1, 1}; // only corner 1 below: case 2
    startRecording();
    polygoniseCell(TestCell(values).cell, threshold);

    // Case 2 cuts edges 0, 1 and 9: one triangle, one corner of it on corner 0.
    ASSERT_EQ(recordedCorners.size(), 3u);
    int onCorner0 = 0;
    for (const RecordedCorner& corner : recordedCorners)
        onCorner0 += corner.vertex.x == 0.0f && corner.vertex.y == 0.0f && corner.vertex.z == 0.0f;
    EXPECT_EQ(onCorner0, 1);
}

// One ball at the lattice's centre: each shell is a closed surface inside the
// lattice, so every side of every triangle is shared by exactly two triangles.
// A vertex is known by the lattice edge it lies on (neighbouring cells
// interpolate some edges from opposite ends, so positions may differ in the
// last bit); the normals must be unit length and point away from the centre.
TEST(PolygoniseCell, OneBallGivesAWatertightShellAtEachThreshold)
{
    createMetaballGrid();
    const MetaballField& field = metaballField();
    const float centre = (field.points.front().x + field.points.back().x) / 2;
    setOnlyBall(centre, centre, centre, 0.2f);
    evaluateField();

    for (float threshold : {0.08f, 0.12f, 0.14f}) {
        using LatticeEdge = std::pair<const FieldPoint*, const FieldPoint*>;
        std::map<std::pair<LatticeEdge, LatticeEdge>, int> sides;
        int triangles = 0;
        for (const GridCell& cell : field.cells) {
            startRecording();
            polygoniseCell(cell, threshold);
            std::vector<LatticeEdge> edges;
            for (const RecordedCorner& corner : recordedCorners) {
                const Vector3& n = corner.normal;
                const Vector3& v = corner.vertex;
                EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-5f);
                EXPECT_GT(n.x * (v.x - centre) + n.y * (v.y - centre) + n.z * (v.z - centre), 0.0f);
                int found = 0;
                for (const auto& ends : edgeCorners) {
                    const FieldPoint* a = cell.corners[ends[0]];
                    const FieldPoint* b = cell.corners[ends[1]];
                    const Vector3 w = interpolateEdge(*a, *b, threshold);
                    if (w.x == v.x && w.y == v.y && w.z == v.z && found++ == 0)
                        edges.push_back({std::min(a, b), std::max(a, b)});
                }
                ASSERT_EQ(found, 1);
            }
            for (std::size_t t = 0; t < edges.size(); t += 3, ++triangles)
                for (int k = 0; k < 3; ++k) {
                    const LatticeEdge a = edges[t + k], b = edges[t + (k + 1) % 3];
                    ++sides[{std::min(a, b), std::max(a, b)}];
                }
        }
        EXPECT_GT(triangles, 100) << "threshold " << threshold;
        int open = 0;
        for (const auto& [side, count] : sides)
            open += count != 2;
        EXPECT_EQ(open, 0) << "threshold " << threshold;
    }
}
