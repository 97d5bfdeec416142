// The metaball field and its polygoniser.
//   1. The field: lattice, balls, evaluation
//   2. Marching cubes: interpolation, normals, one cell
//   3. One frame: ball paths, GL state, the three shells
//
// Arithmetic follows one rule throughout: stored values are floats, every
// intermediate is a double formed from them.
#include "metaballs/metaballs.h"

#include "platform/cpu.h"

#include "platform/gl.h"

#if defined(__x86_64__) || defined(__i386__)
#define METABALL_LOOPS_X86 1
#endif
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// A triangle corner: its unit normal, then its position.
struct EdgeVertex {
    Vector3 normal;
    Vector3 vertex;
};

struct MetaballState {
    MetaballField field;
    VertexOps vertexOps = {glNormal3fv, glVertex3fv};
    // The lattice values again, one after the other, as evaluateField left
    // them: what the case bits are read from, four at a time.
    std::vector<float> values;
    // Per directed lattice edge (see edgeSlotDelta): the number of the pass
    // that last cut it in the high 16 bits, the index of its vertex in
    // passVertices in the low 16 (a pass cuts fewer than 2^16 edges).
    std::vector<std::uint32_t> edgeSlots;
    std::uint32_t pass = 0;
    // One pass of drawShell: its vertices in the order they were first met,
    // and its triangle corners as indices into them (the first
    // passVertexCount vertices are the pass's). The used parts are small
    // enough to stay in the cache, where the slots are not. Sized for the
    // most a pass can give (every edge cut, five triangles in every cell).
    std::vector<EdgeVertex> passVertices;
    std::vector<std::uint16_t> cornerVertices;
    std::size_t passVertexCount = 0;
    // Whether the AVX2 loops run (by default wherever the processor has AVX2).
    bool vectorLoops = vectorMetaballLoopsAvailable();
};
MetaballState state;
MetaballField& field = state.field;

constexpr int pointsPerAxis = MetaballField::pointsPerAxis;
constexpr int cellsPerAxis = MetaballField::cellsPerAxis;

int pointIndex(int a, int b, int c)
{
    return (a * pointsPerAxis + b) * pointsPerAxis + c;
}

// X(k) = −0.95 + (k + 1)·(1.9/21): one step in from −0.95, so the lattice
// runs from about −0.8595 to about 1.0405 and is not centred on the origin.
float latticeCoordinate(int k)
{
    const float step = static_cast<float>(static_cast<double>(1.9f) / 21.0);
    return static_cast<float>(static_cast<double>(-0.95f) + (k + 1) * static_cast<double>(step));
}

// Point-index offset of each cell corner from corner 0.
constexpr int cornerDelta(int k)
{
    return (cornerOffsets[k][0] * pointsPerAxis + cornerOffsets[k][1]) * pointsPerAxis + cornerOffsets[k][2];
}

// The lattice edges are keyed by their first end and one of five directions
// (+x, −x, +z, −z, +y): cell edges 2 and 6 run against 0 and 4, 3 and 7
// against 1 and 5, so neighbouring cells meet on some edges from opposite
// ends. The two interpolations can differ in the last bit (the rounding to
// float hides the difference nearly always, not always); keying by direction
// keeps every vertex exactly what polygoniseCell gives. The normal depends on
// the vertex alone, so where the other direction of the same edge gave the
// same vertex, the two directions share one vertex and its normal.
constexpr int directionOfEdge[12] = {0, 2, 1, 3, 0, 2, 1, 3, 4, 4, 4, 4};
constexpr int directions = 5;
constexpr int slabSlots = pointsPerAxis * pointsPerAxis * directions;
// Slot offset from a directed edge to the same edge run the other way (0: none).
constexpr int reverseSlotOffset[directions] = {slabSlots + 1, -slabSlots - 1, directions + 1, -directions - 1, 0};

constexpr int edgeSlotDelta(int e)
{
    return cornerDelta(edgeCorners[e][0]) * directions + directionOfEdge[e];
}

// Point-index offsets of each cell edge's first and second end.
constexpr int edgeEndDeltas[12][2] = {
    {cornerDelta(0), cornerDelta(1)}, {cornerDelta(1), cornerDelta(2)}, {cornerDelta(2), cornerDelta(3)},
    {cornerDelta(3), cornerDelta(0)}, {cornerDelta(4), cornerDelta(5)}, {cornerDelta(5), cornerDelta(6)},
    {cornerDelta(6), cornerDelta(7)}, {cornerDelta(7), cornerDelta(4)}, {cornerDelta(0), cornerDelta(4)},
    {cornerDelta(1), cornerDelta(5)}, {cornerDelta(2), cornerDelta(6)}, {cornerDelta(3), cornerDelta(7)},
};

constexpr int edgeSlotDeltas[12] = {
    edgeSlotDelta(0), edgeSlotDelta(1), edgeSlotDelta(2), edgeSlotDelta(3), edgeSlotDelta(4),  edgeSlotDelta(5),
    edgeSlotDelta(6), edgeSlotDelta(7), edgeSlotDelta(8), edgeSlotDelta(9), edgeSlotDelta(10), edgeSlotDelta(11),
};

} // namespace

// ---------------------------------------------------------------------------
// 1. The field

const MetaballField& metaballField()
{
    return field;
}

void createMetaballGrid()
{
    field.points.assign(pointsPerAxis * pointsPerAxis * pointsPerAxis, FieldPoint{});
    state.values.assign(field.points.size(), 0.0f);
    for (int a = 0; a < pointsPerAxis; ++a)
        for (int b = 0; b < pointsPerAxis; ++b)
            for (int c = 0; c < pointsPerAxis; ++c)
                field.points[pointIndex(a, b, c)] =
                    FieldPoint{0.0f, latticeCoordinate(a), latticeCoordinate(b), latticeCoordinate(c)};

    field.cells.assign(cellsPerAxis * cellsPerAxis * cellsPerAxis, GridCell{});
    auto cell = field.cells.begin();
    for (int a = 0; a < cellsPerAxis; ++a)
        for (int b = 0; b < cellsPerAxis; ++b)
            for (int c = 0; c < cellsPerAxis; ++c, ++cell)
                for (int k = 0; k < 8; ++k) {
                    const int* offset = cornerOffsets[k];
                    cell->corners[k] = &field.points[pointIndex(a + offset[0], b + offset[1], c + offset[2])];
                }

    field.balls = {};

    state.edgeSlots.assign(field.points.size() * directions, 0);
    state.pass = 0;
    state.passVertices.assign(state.edgeSlots.size() + 3, EdgeVertex{});
    state.cornerVertices.assign(field.cells.size() * 15, 0);
}

void setBall(int index, float x, float y, float z, float strength)
{
    if (index < 0 || index >= MetaballField::ballCount)
        return;
    field.balls[index] = Ball{x, y, z, strength};
}

// A point exactly at a ball centre gets an infinite value; the balls' sine
// paths never put one there.
//
// The lattice is a product of one coordinate list per axis, so each squared
// axis distance is worked out once per ball and axis: d² = (dx² + dy²) + dz²
// sums the very same terms as it would point by point.
namespace {

void evaluateLattice()
{
    constexpr int balls = MetaballField::ballCount;
    double weights[balls];
    double squares[balls][3][pointsPerAxis];
    for (int j = 0; j < balls; ++j) {
        const Ball& ball = field.balls[j];
        const float weight = ball.strength * ball.strength;
        weights[j] = ball.strength > 0.0f ? weight : -static_cast<double>(weight);
        for (int k = 0; k < pointsPerAxis; ++k) {
            const FieldPoint& p = field.points[pointIndex(k, k, k)];
            const double dx = static_cast<double>(p.x) - ball.x;
            const double dy = static_cast<double>(p.y) - ball.y;
            const double dz = static_cast<double>(p.z) - ball.z;
            squares[j][0][k] = dx * dx;
            squares[j][1][k] = dy * dy;
            squares[j][2][k] = dz * dz;
        }
    }

    FieldPoint* point = field.points.data();
    float* copy = state.values.data();
    for (int a = 0; a < pointsPerAxis; ++a)
        for (int b = 0; b < pointsPerAxis; ++b)
            for (int c = 0; c < pointsPerAxis; ++c, ++point, ++copy) {
                float value = 0.0f;
                for (int j = 0; j < balls; ++j) {
                    const double d2 = squares[j][0][a] + squares[j][1][b] + squares[j][2][c];
                    // value − k/d² is value + (−k)/d², exactly.
                    value = static_cast<float>(value + weights[j] / d2);
                }
                point->value = *copy = value;
            }
}

#ifdef METABALL_LOOPS_X86
// The processor's vector width decides how many lanes the loops below run
// on; the operations on each value stay the same, so do the results.
[[gnu::target("avx2"), gnu::flatten]] void evaluateLatticeAvx2()
{
    evaluateLattice();
}
#endif

} // namespace

void evaluateField()
{
    if (field.points.empty())
        return; // no lattice yet
#ifdef METABALL_LOOPS_X86
    if (state.vectorLoops) {
        evaluateLatticeAvx2();
        return;
    }
#endif
    evaluateLattice();
}

// ---------------------------------------------------------------------------
// 2. Marching cubes

namespace {

// interpolateEdge, inlined into drawShell's loop.
[[gnu::always_inline]] inline Vector3 interpolate(const FieldPoint& p1, const FieldPoint& p2, float threshold)
{
    if (p1.value == threshold)
        return Vector3{p1.x, p1.y, p1.z};
    if (p2.value == threshold)
        return Vector3{p2.x, p2.y, p2.z};
    if (p1.value == p2.value)
        return Vector3{p1.x, p1.y, p1.z};
    double mu = (static_cast<double>(threshold) - p1.value) / (static_cast<double>(p2.value) - p1.value);
    mu = mu < 0.0 ? 0.0 : (mu > 1.0 ? 1.0 : mu);
    return Vector3{
        static_cast<float>(p1.x + mu * (static_cast<double>(p2.x) - p1.x)),
        static_cast<float>(p1.y + mu * (static_cast<double>(p2.y) - p1.y)),
        static_cast<float>(p1.z + mu * (static_cast<double>(p2.z) - p1.z)),
    };
}

} // namespace

Vector3 interpolateEdge(const FieldPoint& p1, const FieldPoint& p2, float threshold)
{
    return interpolate(p1, p2, threshold);
}

namespace {

// The field's gradient direction at a vertex, analytically: the sum over the
// balls of (2·strength / d⁴)·(vertex − centre), made unit length. It uses the
// strength itself, not its square, and points away from the centres. A sum of
// zero length is left as it is.
Vector3 surfaceNormal(const Vector3& vertex)
{
    double nx = 0.0, ny = 0.0, nz = 0.0;
    for (const Ball& ball : field.balls) {
        const double dx = static_cast<double>(vertex.x) - ball.x;
        const double dy = static_cast<double>(vertex.y) - ball.y;
        const double dz = static_cast<double>(vertex.z) - ball.z;
        const double d2 = dx * dx + dy * dy + dz * dz;
        const double weight = 2.0 * ball.strength / (d2 * d2);
        nx += weight * dx;
        ny += weight * dy;
        nz += weight * dz;
    }
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (length == 0.0)
        return Vector3{static_cast<float>(nx), static_cast<float>(ny), static_cast<float>(nz)};
    return Vector3{static_cast<float>(nx / length), static_cast<float>(ny / length), static_cast<float>(nz / length)};
}

using Double4 = double __attribute__((vector_size(4 * sizeof(double))));

// surfaceNormal of four vertices side by side, lane i vertex i: in each lane
// the same operations in the same order, so the same floats. The four
// vertices do not wait for one another's divisions and square roots.
void surfaceNormals(EdgeVertex* corners)
{
    Double4 vx, vy, vz;
    for (int i = 0; i < 4; ++i) {
        vx[i] = corners[i].vertex.x;
        vy[i] = corners[i].vertex.y;
        vz[i] = corners[i].vertex.z;
    }
    Double4 nx{}, ny{}, nz{};
    for (const Ball& ball : field.balls) {
        const Double4 dx = vx - static_cast<double>(ball.x);
        const Double4 dy = vy - static_cast<double>(ball.y);
        const Double4 dz = vz - static_cast<double>(ball.z);
        const Double4 d2 = dx * dx + dy * dy + dz * dz;
        const Double4 weight = 2.0 * ball.strength / (d2 * d2);
        nx += weight * dx;
        ny += weight * dy;
        nz += weight * dz;
    }
    const Double4 squaredLength = nx * nx + ny * ny + nz * nz;
    Double4 length;
    for (int i = 0; i < 4; ++i)
        length[i] = std::sqrt(squaredLength[i]);
    const Double4 ux = nx / length, uy = ny / length, uz = nz / length;
    for (int i = 0; i < 4; ++i) {
        corners[i].normal = length[i] == 0.0
            ? Vector3{static_cast<float>(nx[i]), static_cast<float>(ny[i]), static_cast<float>(nz[i])}
            : Vector3{static_cast<float>(ux[i]), static_cast<float>(uy[i]), static_cast<float>(uz[i])};
    }
}

// Bit k set when corner k is strictly below the threshold.
int caseIndex(const GridCell& cell, float threshold)
{
    int index = 0;
    for (int k = 0; k < 8; ++k)
        if (cell.corners[k]->value < threshold)
            index |= 1 << k;
    return index;
}

void emitCorner(const EdgeVertex& corner)
{
    state.vertexOps.normal(&corner.normal.x);
    state.vertexOps.vertex(&corner.vertex.x);
}

} // namespace

void setVertexOps(const VertexOps& ops)
{
    state.vertexOps = ops;
}

bool vectorMetaballLoopsAvailable()
{
#ifdef METABALL_LOOPS_X86
    return processorHasAvx2();
#else
    return false;
#endif
}

void useVectorMetaballLoops(bool use)
{
    state.vectorLoops = use && vectorMetaballLoopsAvailable();
}

// A cell no edge of which is cut costs one table lookup.
void polygoniseCell(const GridCell& cell, float threshold)
{
    const int index = caseIndex(cell, threshold);
    const std::int32_t mask = edgeTable[index];
    if (mask == 0)
        return;

    EdgeVertex corners[12];
    for (int e = 0; e < 12; ++e) {
        if (!(mask & (1 << e)))
            continue;
        corners[e].vertex =
            interpolateEdge(*cell.corners[edgeCorners[e][0]], *cell.corners[edgeCorners[e][1]], threshold);
        corners[e].normal = surfaceNormal(corners[e].vertex);
    }
    for (const std::int8_t* edge = triangleTable[index]; *edge != -1; ++edge)
        emitCorner(corners[*edge]);
}

// ---------------------------------------------------------------------------
// 3. One frame

namespace {

constexpr float outerThreshold = 0.08f;
constexpr float middleThreshold = 0.12f;
constexpr float innerThreshold = 0.14f;

// Rate factors are single-precision constants; each product is a double.
float sinOf(float rate, double t)
{
    return static_cast<float>(std::sin(static_cast<double>(rate) * t));
}

float cosOf(float rate, double t)
{
    return static_cast<float>(std::cos(static_cast<double>(rate) * t));
}

constexpr std::uint32_t passCount = 1u << 16;

void startPass()
{
    if (++state.pass == passCount) {
        std::fill(state.edgeSlots.begin(), state.edgeSlots.end(), 0);
        state.pass = 1;
    }
    state.passVertexCount = 0;
}

// Bit for bit, so that even the sign of a zero is the same.
bool sameVertex(const Vector3& a, const Vector3& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The arrays of the pass under way, held locally so that the loop keeps
// them in registers.
struct PassArrays {
    const FieldPoint* points;
    std::uint32_t* slots;
    EdgeVertex* vertices;
    std::uint16_t* corners;
    std::uint32_t stamp; // the pass number, shifted to the slots' high half
    std::uint32_t vertexCount;
    std::size_t cornerCount;
};

// Works out the vertex on cell edge e of the cell at point `base`, new in
// this pass, and points the edge's slot at it; its normal is left for
// normalsOfPassVertices.
void addEdgeVertex(PassArrays& pass, int base, int e, float threshold)
{
    const int slotIndex = base * directions + edgeSlotDeltas[e];
    std::uint32_t& slot = pass.slots[slotIndex];
    const Vector3 vertex =
        interpolate(pass.points[base + edgeEndDeltas[e][0]], pass.points[base + edgeEndDeltas[e][1]], threshold);
    const int offset = reverseSlotOffset[directionOfEdge[e]];
    if (offset != 0) {
        const std::uint32_t reverse = pass.slots[slotIndex + offset];
        if ((reverse & 0xFFFF0000u) == pass.stamp && sameVertex(pass.vertices[reverse & 0xFFFF].vertex, vertex)) {
            slot = reverse;
            return;
        }
    }
    slot = pass.stamp | pass.vertexCount;
    pass.vertices[pass.vertexCount++].vertex = vertex;
}

// The cell edges whose directed lattice edge no cell before this one in
// storage order has (see edgeSlotDelta): a cut edge is cut in every cell
// around it, and every such cell is walked, so the vertices of the other
// edges are already there when the cell is reached. The +x and +z edges 0, 1
// and the −x and −z edges 2, 3 are edges 4 to 7 of the cell below (b − 1);
// y edge 8 is edge 9 of the cell at a − 1 and edge 11 of the one at c − 1,
// edge 9 edge 10 of the one at c − 1, edge 11 edge 10 of the one at a − 1.
constexpr std::uint32_t edgesMetFirst = 0xF0 | 1u << 10;
constexpr std::uint32_t edgesMetFirstAtB0 = 0x0F;
constexpr std::uint32_t edgesMetFirstAtC0 = 1u << 9;
constexpr std::uint32_t edgesMetFirstAtA0 = 1u << 11;
constexpr std::uint32_t edgesMetFirstAtA0C0 = 1u << 8;

// Four at a time; up to three vertices past the last are worked out too and
// never emitted.
void normalsOfPassVertices()
{
    for (std::size_t first = 0; first < state.passVertexCount; first += 4)
        surfaceNormals(&state.passVertices[first]);
}

#ifdef METABALL_LOOPS_X86
[[gnu::target("avx2"), gnu::flatten]] void normalsOfPassVerticesAvx2()
{
    normalsOfPassVertices();
}
#endif

// Bit c set when point (a, b, c) of the line lies below the threshold.
std::uint32_t lineBelow(int a, int b, float threshold)
{
    const float* value = &state.values[pointIndex(a, b, 0)];
    std::uint32_t bits = 0;
    int c = 0;
#ifdef __SSE2__
    const __m128 limit = _mm_set1_ps(threshold);
    for (; c + 4 <= pointsPerAxis; c += 4)
        bits |= static_cast<std::uint32_t>(_mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(value + c), limit))) << c;
#endif
    for (; c < pointsPerAxis; ++c)
        bits |= static_cast<std::uint32_t>(value[c] < threshold) << c;
    return bits;
}

// polygoniseCell for every cell in storage order, emitting exactly what it
// would, faster. The case bits come from the four lines of lattice points
// along a row of cells (c rising): a cell is skipped when its eight bits
// agree (cases 0 and 255, the only ones edgeTable leaves empty), a row when
// all its cells are. Each vertex is worked out once per pass (see
// edgeSlotDelta); the corners are listed first, the new vertices' normals
// worked out together, and then the corners emitted in their order.
void drawShell(float threshold)
{
    if (field.cells.empty())
        return; // no lattice yet: nothing to draw
    startPass();
    std::uint32_t lines[pointsPerAxis][pointsPerAxis];
    for (int a = 0; a < pointsPerAxis; ++a)
        for (int b = 0; b < pointsPerAxis; ++b)
            lines[a][b] = lineBelow(a, b, threshold);

    PassArrays pass{field.points.data(),
                    state.edgeSlots.data(),
                    state.passVertices.data(),
                    state.cornerVertices.data(),
                    state.pass << 16,
                    0,
                    0};
    constexpr std::uint32_t rowCells = (1u << cellsPerAxis) - 1;
    for (int a = 0; a < cellsPerAxis; ++a)
        for (int b = 0; b < cellsPerAxis; ++b) {
            // The lines through corners 0 and 3, 1 and 2, 4 and 7, 5 and 6.
            const std::uint32_t l03 = lines[a][b], l12 = lines[a + 1][b];
            const std::uint32_t l47 = lines[a][b + 1], l56 = lines[a + 1][b + 1];
            const std::uint32_t allBelow = l03 & l12 & l47 & l56;
            const std::uint32_t noneBelow = ~(l03 | l12 | l47 | l56);
            std::uint32_t cut = ~((allBelow & allBelow >> 1) | (noneBelow & noneBelow >> 1)) & rowCells;
            const int row = pointIndex(a, b, 0);
            const std::uint32_t rowMetFirst =
                edgesMetFirst | (b == 0 ? edgesMetFirstAtB0 : 0) | (a == 0 ? edgesMetFirstAtA0 : 0);
            const std::uint32_t firstCellMetFirst = edgesMetFirstAtC0 | (a == 0 ? edgesMetFirstAtA0C0 : 0);
            while (cut != 0) {
                const int c = std::countr_zero(cut);
                cut &= cut - 1;
                // Bits c and c + 1 of each line: corners 0 and 3, 1 and 2, 4 and 7, 5 and 6.
                const std::uint32_t p03 = l03 >> c & 3, p12 = l12 >> c & 3;
                const std::uint32_t p47 = l47 >> c & 3, p56 = l56 >> c & 3;
                const std::uint32_t index =
                    (p03 & 1) | (p03 & 2) << 2 | p12 << 1 | (p47 & 1) << 4 | (p47 & 2) << 6 | p56 << 5;
                const std::uint32_t metFirst = c == 0 ? rowMetFirst | firstCellMetFirst : rowMetFirst;
                for (std::uint32_t edges = edgeTable[index] & metFirst; edges != 0; edges &= edges - 1)
                    addEdgeVertex(pass, row + c, std::countr_zero(edges), threshold);
                // The rows of triangleTable come in whole triangles.
                const std::uint32_t* slots = &pass.slots[(row + c) * directions];
                for (const std::int8_t* edge = triangleTable[index]; *edge != -1; edge += 3) {
                    std::uint16_t* corners = &pass.corners[pass.cornerCount];
                    pass.cornerCount += 3;
                    corners[0] = static_cast<std::uint16_t>(slots[edgeSlotDeltas[edge[0]]]);
                    corners[1] = static_cast<std::uint16_t>(slots[edgeSlotDeltas[edge[1]]]);
                    corners[2] = static_cast<std::uint16_t>(slots[edgeSlotDeltas[edge[2]]]);
                }
            }
        }
    state.passVertexCount = pass.vertexCount;
#ifdef METABALL_LOOPS_X86
    if (state.vectorLoops)
        normalsOfPassVerticesAvx2();
    else
        normalsOfPassVertices();
#else
    normalsOfPassVertices();
#endif
    const VertexOps ops = state.vertexOps;
    glBegin(GL_TRIANGLES);
    for (std::size_t i = 0; i < pass.cornerCount; ++i) {
        const EdgeVertex& corner = pass.vertices[pass.corners[i]];
        ops.normal(&corner.normal.x);
        ops.vertex(&corner.vertex.x);
    }
    glEnd();
}

} // namespace

void setBallPaths(double t)
{
    setBall(0, sinOf(1.4f, t), cosOf(0.6f, t), sinOf(1.8f, t), 0.12f);
    setBall(1, sinOf(0.6f, t), cosOf(1.4f, t), sinOf(1.1f, t), 0.15f);
    setBall(2, sinOf(1.3f, t), cosOf(0.3f, t), sinOf(1.4f, t), 0.16f);
    setBall(3, sinOf(0.4f, t), cosOf(1.6f, t), cosOf(1.1f, t), 0.2f);
}

void drawMetaballs(double time, GLuint environmentTexture, GLuint ballTexture)
{
    // A point light at the scene origin, the centre of the ball paths.
    const GLfloat lightPosition[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);

    // The shells carry no texture coordinates: sphere mapping derives them.
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glBindTexture(GL_TEXTURE_2D, environmentTexture);

    setBallPaths(time);
    evaluateField();

    // Additive and depth-write free: no shell hides another.
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);

    drawShell(outerThreshold);
    glBindTexture(GL_TEXTURE_2D, ballTexture);
    drawShell(middleThreshold);
    drawShell(innerThreshold);

    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_LIGHTING);
}
