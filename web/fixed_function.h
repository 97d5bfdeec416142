#pragma once
// The part of OpenGL's fixed-function vertex pipeline the intro uses, on the
// CPU: the modelview and projection stacks, the current colour, normal and
// texture coordinates, per-vertex lighting with the lights and the default
// material, sphere-map texture generation, and primitives gathered between
// begin and end into triangles of finished vertices (clip position, colour,
// texture coordinates) ready for a pass-through shader (web/webgl_gl.cpp).
//
// Everything follows OpenGL 1.x's rules for the calls the scene makes:
//   - matrices are column-major floats; translate, rotate, perspective and
//     ortho multiply the current matrix on the right;
//   - a light's position is taken through the modelview in force when it is
//     set; w = 0 is a direction, w = 1 a point (no attenuation, no spot);
//   - lighting without colour material: the default material (ambient 0.2,
//     diffuse 0.8, alpha 1, no specular or emission) under the scene ambient
//     0.2; normals are transformed by the modelview's inverse transpose and
//     not renormalised (GL_NORMALIZE is never on);
//   - sphere-map coordinates from the eye-space position and normal;
//   - quads become two triangles (0 1 2, 0 2 3).
// Main thread only; one global pipeline.
#include <array>
#include <cstdint>
#include <vector>

using Matrix = std::array<float, 16>; // column-major, as OpenGL stores it

// A vertex as the shader takes it.
struct FinishedVertex {
    float clip[4];
    float colour[4];
    float texture[2];
};

enum class MatrixStack { modelview, projection };
enum class Primitive { none, triangles, quads };

inline constexpr int lightCount = 8;

struct Light {
    bool enabled = false;
    std::array<float, 4> ambient{0, 0, 0, 1};
    std::array<float, 4> diffuse{0, 0, 0, 1};  // light 0: white
    std::array<float, 4> position{0, 0, 1, 0}; // in eye space
};

struct FixedFunction {
    MatrixStack mode = MatrixStack::modelview;
    std::vector<Matrix> modelview; // the top is the current matrix
    std::vector<Matrix> projection;
    std::array<float, 4> colour{1, 1, 1, 1};
    std::array<float, 3> normal{0, 0, 1};
    std::array<float, 2> texture{0, 0};
    bool lighting = false;
    bool sphereMapS = false; // GL_TEXTURE_GEN_S with GL_SPHERE_MAP
    bool sphereMapT = false;
    std::array<Light, lightCount> lights;
    Primitive primitive = Primitive::none;
    std::vector<FinishedVertex> pending;   // the open quad's corners
    std::vector<FinishedVertex> triangles; // since begin
};
extern FixedFunction fixedFunction;

// Back to OpenGL's initial state (both stacks one identity deep).
void resetFixedFunction();

Matrix identityMatrix();
Matrix multiply(const Matrix& a, const Matrix& b);
// The current matrix of the selected stack.
Matrix& currentMatrix();
void selectMatrix(MatrixStack stack);
void loadIdentity();
void multiplyCurrent(const Matrix& m);
// False on overflow (beyond 32 deep) or underflow (the last matrix); the
// stack is left alone then.
bool pushMatrix();
bool popMatrix();
void translate(float x, float y, float z);
void rotate(float degrees, float x, float y, float z);
void perspective(double fovyDegrees, double aspect, double zNear, double zFar);
void ortho(double left, double right, double bottom, double top, double zNear, double zFar);

// GL_POSITION (through the current modelview), GL_AMBIENT, GL_DIFFUSE.
void setLightPosition(int light, const float* position);

// The lit colour of a vertex at eye-space `eye` with eye-space `normal`.
std::array<float, 4> lightVertex(const std::array<float, 4>& eye, const std::array<float, 3>& normal);
// Sphere-map coordinates for that vertex.
std::array<float, 2> sphereMap(const std::array<float, 4>& eye, const std::array<float, 3>& normal);
// The modelview's inverse transpose applied to the current normal.
std::array<float, 3> eyeNormal();

// False for a primitive other than triangles or quads, or inside begin/end.
bool beginPrimitive(Primitive primitive);
void addVertex(float x, float y, float z);
// The triangles of the primitive begun last; the gathering ends.
const std::vector<FinishedVertex>& endPrimitive();
