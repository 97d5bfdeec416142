// The fixed-function vertex pipeline on the CPU; see web/fixed_function.h.
#include "web/fixed_function.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Sets just what differs from the member defaults. Both stacks need one matrix from the start,
// because back() is called on them with no test for an empty stack.
FixedFunction initialState()
{
    FixedFunction f;
    f.modelview = {identityMatrix()};
    f.projection = {identityMatrix()};
    f.lights[0].diffuse = {1, 1, 1, 1};
    return f;
}

// The bottom matrix counts too, so a fresh stack takes 31 pushes before pushMatrix refuses.
constexpr std::size_t maxStackDepth = 32;
constexpr std::array<float, 4> materialAmbient{0.2f, 0.2f, 0.2f, 1.0f};
constexpr std::array<float, 4> materialDiffuse{0.8f, 0.8f, 0.8f, 1.0f};
constexpr std::array<float, 4> sceneAmbient{0.2f, 0.2f, 0.2f, 1.0f};

std::vector<Matrix>& stack()
{
    return fixedFunction.mode == MatrixStack::modelview ? fixedFunction.modelview : fixedFunction.projection;
}

// v is a column vector: r[0] = m[0]x + m[4]y + m[8]z + m[12]w. The translation in m[12] to m[14]
// is scaled by w, so a direction (w = 0) is turned but not moved.
std::array<float, 4> transform(const Matrix& m, const std::array<float, 4>& v)
{
    std::array<float, 4> r{};
    for (int row = 0; row < 4; ++row)
        r[row] = m[row] * v[0] + m[4 + row] * v[1] + m[8 + row] * v[2] + m[12 + row] * v[3];
    return r;
}

float dot3(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A zero vector comes back unchanged instead of as NaNs; a light exactly at the vertex then adds
// no diffuse.
std::array<float, 3> normalised(std::array<float, 3> v)
{
    const float length = std::sqrt(dot3(v.data(), v.data()));
    if (length > 0.0f)
        for (float& c : v)
            c /= length;
    return v;
}

// The projections are worked out in double and narrowed once, here, so their differences and
// quotients are not rounded to float on the way.
Matrix fromDoubles(const std::array<double, 16>& d)
{
    Matrix m{};
    std::transform(d.begin(), d.end(), m.begin(), [](double v) { return static_cast<float>(v); });
    return m;
}

// Fixes the current matrices, colour, normal, texture coordinates and lights into the vertex at
// this moment; changing them later leaves vertices already added as they are.
FinishedVertex finish(float x, float y, float z)
{
    const FixedFunction& f = fixedFunction;
    const std::array<float, 4> eye = transform(f.modelview.back(), {x, y, z, 1.0f});
    const std::array<float, 4> clip = transform(f.projection.back(), eye);
    FinishedVertex v{{clip[0], clip[1], clip[2], clip[3]}, {}, {f.texture[0], f.texture[1]}};
    // The normal costs nine cofactors a vertex, so it is worked out only when lighting or sphere
    // mapping reads it.
    const bool needNormal = f.lighting || f.sphereMapS || f.sphereMapT;
    const std::array<float, 3> normal = needNormal ? eyeNormal() : std::array<float, 3>{};
    const std::array<float, 4> colour = f.lighting ? lightVertex(eye, normal) : f.colour;
    std::copy(colour.begin(), colour.end(), v.colour);
    if (f.sphereMapS || f.sphereMapT) {
        const std::array<float, 2> st = sphereMap(eye, normal);
        // S and T are replaced separately, so one may be generated while the other keeps the
        // current texture coordinate.
        if (f.sphereMapS)
            v.texture[0] = st[0];
        if (f.sphereMapT)
            v.texture[1] = st[1];
    }
    return v;
}

} // namespace

FixedFunction fixedFunction = initialState();

void resetFixedFunction()
{
    fixedFunction = initialState();
}

Matrix identityMatrix()
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// The sum goes into a fresh matrix, so either argument may be the matrix the result is then
// assigned to, as in multiplyCurrent. The product applies b to a vertex first, then a.
Matrix multiply(const Matrix& a, const Matrix& b)
{
    Matrix r{};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + row] * b[column * 4 + k];
            r[column * 4 + row] = sum;
        }
    return r;
}

Matrix& currentMatrix()
{
    return stack().back();
}

void selectMatrix(MatrixStack which)
{
    fixedFunction.mode = which;
}

void loadIdentity()
{
    currentMatrix() = identityMatrix();
}

// Multiplying on the right makes the latest call act on the vertex first: translate then rotate
// turns an object about its own origin and then moves it.
void multiplyCurrent(const Matrix& m)
{
    currentMatrix() = multiply(currentMatrix(), m);
}

bool pushMatrix()
{
    std::vector<Matrix>& s = stack();
    if (s.size() >= maxStackDepth)
        return false;
    // push_back may move the stack's storage, so a reference got earlier from currentMatrix must
    // not be used after a push.
    s.push_back(s.back());
    return true;
}

bool popMatrix()
{
    std::vector<Matrix>& s = stack();
    if (s.size() <= 1)
        return false;
    s.pop_back();
    return true;
}

void translate(float x, float y, float z)
{
    Matrix m = identityMatrix();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    multiplyCurrent(m);
}

// The terms below hold for a unit axis, hence the normalising. For 90 degrees about z, c = 0 and s
// = 1 give m[1] = 1 and m[4] = -1, so (1, 0, 0) goes to (0, 1, 0): anticlockwise seen from the
// axis's tip.
void rotate(float degrees, float x, float y, float z)
{
    const std::array<float, 3> a = normalised({x, y, z});
    const float radians = degrees * std::numbers::pi_v<float> / 180.0f;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    const float t = 1.0f - c;
    // Column-major: element (row, column) at [column * 4 + row].
    Matrix m = identityMatrix();
    m[0] = a[0] * a[0] * t + c;
    m[1] = a[1] * a[0] * t + a[2] * s;
    m[2] = a[0] * a[2] * t - a[1] * s;
    m[4] = a[0] * a[1] * t - a[2] * s;
    m[5] = a[1] * a[1] * t + c;
    m[6] = a[1] * a[2] * t + a[0] * s;
    m[8] = a[0] * a[2] * t + a[1] * s;
    m[9] = a[1] * a[2] * t - a[0] * s;
    m[10] = a[2] * a[2] * t + c;
    multiplyCurrent(m);
}

void perspective(double fovyDegrees, double aspect, double zNear, double zFar)
{
    // Dividing by 360 rather than 180 halves the angle as it turns into radians: 90 degrees gives
    // 1 / tan(45 degrees) = 1. With zNear 1 and zFar 3 the depth terms are -2 and -3, so eye z =
    // -1 ends at depth -1 and z = -3 at 3 / 3 = 1.
    const double f = 1.0 / std::tan(fovyDegrees * std::numbers::pi / 360.0);
    const double depth = zNear - zFar;
    multiplyCurrent(fromDoubles(
        {f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, (zFar + zNear) / depth, -1, 0, 0, 2 * zFar * zNear / depth, 0}));
}

// Each range is scaled to length 2 and centred: left 0 and right 640 give 2x / 640 - 1, so 0 goes
// to -1 and 640 to 1. The bounds of a pair must differ.
void ortho(double left, double right, double bottom, double top, double zNear, double zFar)
{
    multiplyCurrent(fromDoubles({2 / (right - left), 0, 0, 0, 0, 2 / (top - bottom), 0, 0, 0, 0, -2 / (zFar - zNear), 0,
                                 -(right + left) / (right - left), -(top + bottom) / (top - bottom),
                                 -(zFar + zNear) / (zFar - zNear), 1}));
}

// The eye-space result is stored, so later matrix calls do not move the light. The index is not
// checked here; glLightfv tests the range first.
void setLightPosition(int light, const float* position)
{
    fixedFunction.lights[static_cast<std::size_t>(light)].position =
        transform(fixedFunction.modelview.back(), {position[0], position[1], position[2], position[3]});
}

// Scaling shows up in the normal's length: under a uniform scale of 2 the cofactors are 4 and the
// determinant 8, so (0, 0, 1) becomes (0, 0, 0.5) and the diffuse light halves.
std::array<float, 3> eyeNormal()
{
    // The inverse transpose of the upper 3 × 3 is its cofactor matrix over
    // the determinant.
    const Matrix& m = fixedFunction.modelview.back();
    auto at = [&m](int row, int column) { return m[column * 4 + row]; };
    float cofactor[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // Taking the next two rows and columns cyclically gives each cofactor its sign, so no
            // separate alternation of plus and minus is needed.
            const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            cofactor[r][c] = at(r1, c1) * at(r2, c2) - at(r1, c2) * at(r2, c1);
        }
    const float determinant = at(0, 0) * cofactor[0][0] + at(0, 1) * cofactor[0][1] + at(0, 2) * cofactor[0][2];
    const std::array<float, 3>& n = fixedFunction.normal;
    std::array<float, 3> out{};
    // A matrix that flattens space has no inverse; the zero normal leaves the vertex its ambient
    // light only.
    if (determinant == 0.0f)
        return out;
    for (int r = 0; r < 3; ++r)
        out[r] = (cofactor[r][0] * n[0] + cofactor[r][1] * n[1] + cofactor[r][2] * n[2]) / determinant;
    return out;
}

// With no light enabled a channel is 0.2 × 0.2 = 0.04. A white light without ambient, facing a
// unit normal, adds 0.8 and makes it 0.84.
std::array<float, 4> lightVertex(const std::array<float, 4>& eye, const std::array<float, 3>& normal)
{
    std::array<float, 4> colour{};
    for (int c = 0; c < 3; ++c)
        colour[c] = materialAmbient[c] * sceneAmbient[c];
    for (const Light& light : fixedFunction.lights) {
        if (!light.enabled)
            continue;
        std::array<float, 3> toLight{light.position[0], light.position[1], light.position[2]};
        if (light.position[3] != 0.0f)
            for (int c = 0; c < 3; ++c)
                toLight[c] = light.position[c] / light.position[3] - eye[c] / eye[3];
        const float diffuse = std::max(0.0f, dot3(normal.data(), normalised(toLight).data()));
        for (int c = 0; c < 3; ++c)
            colour[c] += materialAmbient[c] * light.ambient[c] + diffuse * materialDiffuse[c] * light.diffuse[c];
    }
    // Clamped only after the last light, so the order of the lights does not matter to the limit.
    for (int c = 0; c < 3; ++c)
        colour[c] = std::clamp(colour[c], 0.0f, 1.0f);
    colour[3] = materialDiffuse[3];
    return colour;
}

// Reflects the line of sight about the normal. For a vertex straight ahead, u = (0, 0, -1) and
// normal (0, 0, 1) give r = (0, 0, 1) and m = 4, the centre (0.5, 0.5) of the map.
std::array<float, 2> sphereMap(const std::array<float, 4>& eye, const std::array<float, 3>& normal)
{
    const std::array<float, 3> u = normalised({eye[0], eye[1], eye[2]});
    const float twice = 2.0f * dot3(normal.data(), u.data());
    const float r[3] = {u[0] - twice * normal[0], u[1] - twice * normal[1], u[2] - twice * normal[2]};
    const float m = 2.0f * std::sqrt(r[0] * r[0] + r[1] * r[1] + (r[2] + 1.0f) * (r[2] + 1.0f));
    // m is zero when r is (0, 0, -1), a reflection going straight on; the centre stands in for 0 /
    // 0.
    if (m == 0.0f)
        return {0.5f, 0.5f};
    return {r[0] / m + 0.5f, r[1] / m + 0.5f};
}

// A refused call leaves an open primitive and its vertices untouched. The triangles are cleared
// here rather than in endPrimitive, whose caller still reads them.
bool beginPrimitive(Primitive primitive)
{
    if (fixedFunction.primitive != Primitive::none || primitive == Primitive::none)
        return false;
    fixedFunction.primitive = primitive;
    fixedFunction.pending.clear();
    fixedFunction.triangles.clear();
    return true;
}

void addVertex(float x, float y, float z)
{
    FixedFunction& f = fixedFunction;
    if (f.primitive == Primitive::none)
        return;
    const FinishedVertex v = finish(x, y, z);
    if (f.primitive == Primitive::triangles) {
        f.triangles.push_back(v);
        return;
    }
    f.pending.push_back(v);
    // The four corners are finished once each and copied, so the two vertices the triangles share
    // are not lit twice.
    if (f.pending.size() == 4) {
        for (int corner : {0, 1, 2, 0, 2, 3})
            f.triangles.push_back(f.pending[static_cast<std::size_t>(corner)]);
        f.pending.clear();
    }
}

// The reference is to the global list itself, so it has to be used up before the next
// beginPrimitive clears it.
const std::vector<FinishedVertex>& endPrimitive()
{
    FixedFunction& f = fixedFunction;
    // An unfinished triangle or quad draws nothing, as in OpenGL.
    if (f.primitive == Primitive::triangles)
        f.triangles.resize(f.triangles.size() / 3 * 3);
    // Quads reach the triangle list only when whole, so dropping the one to three corners left
    // over is enough for them.
    f.pending.clear();
    f.primitive = Primitive::none;
    return f.triangles;
}
