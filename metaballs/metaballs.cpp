// The metaball field and its polygoniser.
//   1. The field: lattice, balls, evaluation
//   2. Marching cubes: interpolation, normals, one cell
//   3. One frame: ball paths, GL state, the three shells
//
// Arithmetic follows one rule throughout: stored values are floats, every
// intermediate is a double formed from them.
#include "metaballs/metaballs.h"

#include <GL/gl.h>

#include <cmath>

#include "app/frame_clock.h"
#include "textures/textures.h"

namespace {

MetaballField field;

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
}

void setBall(int index, float x, float y, float z, float strength)
{
    if (index < 0 || index >= MetaballField::ballCount)
        return;
    field.balls[index] = Ball{x, y, z, strength};
}

// A point exactly at a ball centre gets an infinite value; the balls' sine
// paths never put one there.
void evaluateField()
{
    float weights[MetaballField::ballCount];
    for (int j = 0; j < MetaballField::ballCount; ++j)
        weights[j] = field.balls[j].strength * field.balls[j].strength;

    for (FieldPoint& point : field.points) {
        float value = 0.0f;
        for (int j = 0; j < MetaballField::ballCount; ++j) {
            const Ball& ball = field.balls[j];
            const double dx = static_cast<double>(point.x) - ball.x;
            const double dy = static_cast<double>(point.y) - ball.y;
            const double dz = static_cast<double>(point.z) - ball.z;
            const double share = weights[j] / (dx * dx + dy * dy + dz * dz);
            value = static_cast<float>(ball.strength > 0.0f ? value + share : value - share);
        }
        point.value = value;
    }
}

// ---------------------------------------------------------------------------
// 2. Marching cubes

Vector3 interpolateEdge(const FieldPoint& p1, const FieldPoint& p2, float threshold)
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

// Bit k set when corner k is strictly below the threshold.
int caseIndex(const GridCell& cell, float threshold)
{
    int index = 0;
    for (int k = 0; k < 8; ++k)
        if (cell.corners[k]->value < threshold)
            index |= 1 << k;
    return index;
}

// Calls emit(edge, normal, vertex) for each triangle corner of the cell in
// table order. A cell no edge of which is cut costs one table lookup.
template <typename Emit>
void walkCell(const GridCell& cell, float threshold, Emit&& emit)
{
    const int index = caseIndex(cell, threshold);
    const std::int32_t mask = edgeTable[index];
    if (mask == 0)
        return;

    Vector3 vertices[12];
    Vector3 normals[12];
    for (int e = 0; e < 12; ++e) {
        if (!(mask & (1 << e)))
            continue;
        vertices[e] = interpolateEdge(*cell.corners[edgeCorners[e][0]], *cell.corners[edgeCorners[e][1]], threshold);
        normals[e] = surfaceNormal(vertices[e]);
    }

    for (const std::int8_t* edge = triangleTable[index]; *edge != -1; ++edge)
        emit(*edge, normals[*edge], vertices[*edge]);
}

} // namespace

void triangulateCell(const GridCell& cell, float threshold, CellTriangles& out)
{
    out.cornerCount = 0;
    walkCell(cell, threshold, [&out](int edge, const Vector3& normal, const Vector3& vertex) {
        out.edges[out.cornerCount] = static_cast<std::int8_t>(edge);
        out.normals[out.cornerCount] = normal;
        out.vertices[out.cornerCount] = vertex;
        ++out.cornerCount;
    });
}

void polygoniseCell(const GridCell& cell, float threshold)
{
    walkCell(cell, threshold, [](int, const Vector3& normal, const Vector3& vertex) {
        glNormal3fv(&normal.x);
        glVertex3fv(&vertex.x);
    });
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

void setBallPaths(double t)
{
    setBall(0, sinOf(1.4f, t), cosOf(0.6f, t), sinOf(1.8f, t), 0.12f);
    setBall(1, sinOf(0.6f, t), cosOf(1.4f, t), sinOf(1.1f, t), 0.15f);
    setBall(2, sinOf(1.3f, t), cosOf(0.3f, t), sinOf(1.4f, t), 0.16f);
    setBall(3, sinOf(0.4f, t), cosOf(1.6f, t), cosOf(1.1f, t), 0.2f);
}

void drawShell(float threshold)
{
    glBegin(GL_TRIANGLES);
    for (const GridCell& cell : field.cells)
        polygoniseCell(cell, threshold);
    glEnd();
}

} // namespace

void drawMetaballs()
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
    glBindTexture(GL_TEXTURE_2D, textures.environmentTexture);

    setBallPaths(frameClock.totalTime);
    evaluateField();

    // Additive and depth-write free: no shell hides another.
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);

    drawShell(outerThreshold);
    glBindTexture(GL_TEXTURE_2D, textures.ballTexture);
    drawShell(middleThreshold);
    drawShell(innerThreshold);

    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_LIGHTING);
}
