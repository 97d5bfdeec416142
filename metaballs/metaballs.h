#pragma once
// The metaball field and its marching-cubes polygoniser: four balls on sine
// paths, their summed field sampled on a fixed 22³ lattice, and three nested
// shells cut from it at three thresholds every frame. Main thread only; the
// drawing calls need the rendering context current.
#include "platform/gl.h"

#include <array>
#include <cstdint>
#include <vector>

struct Vector3 {
    float x, y, z;
};

// One lattice point: its field value (rewritten every frame) and its fixed position.
struct FieldPoint {
    float value, x, y, z;
};

// A cube of the lattice: its eight corners. Corner k's index offset (da, db, dc)
// is cornerOffsets[k]: 0 to 3 form the face of lower y, corner k + 4 lies above
// corner k.
struct GridCell {
    const FieldPoint* corners[8];
};

constexpr int cornerOffsets[8][3] = {
    {0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1},
};

// The twelve cell edges as (first end, second end); a vertex on edge e is
// interpolated from its first end.
constexpr int edgeCorners[12][2] = {
    {0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7},
};

// The standard marching-cubes tables in this numbering (metaballs/tables.cpp).
// Case index: bit k set when corner k lies below the threshold. edgeTable[i]:
// bit e set when edge e is cut. triangleTable[i]: edge numbers in threes, one
// triangle each, ended by -1.
extern const std::int32_t edgeTable[256];
extern const std::int8_t triangleTable[256][16];

struct Ball {
    float x, y, z, strength;
};

struct MetaballField {
    static constexpr int cellsPerAxis = 21;
    static constexpr int pointsPerAxis = cellsPerAxis + 1;
    static constexpr int ballCount = 4;

    std::vector<FieldPoint> points; // point (a, b, c) at (a·22 + b)·22 + c
    std::vector<GridCell> cells;    // cell (a, b, c) at (a·21 + b)·21 + c
    std::array<Ball, ballCount> balls{};
};

// The field of the whole run; empty until createMetaballGrid.
const MetaballField& metaballField();

// Builds the lattice, the cells' corner references and puts the balls at the
// origin. Called once by loadTextures; calling it again rebuilds the same.
void createMetaballGrid();

// Stores one ball; an index outside 0..3 changes nothing.
void setBall(int index, float x, float y, float z, float strength);

// Puts the four balls where their sine paths are at t seconds of totalTime.
void setBallPaths(double t);

// Sets every lattice value: the sum over the balls of ±strength² / distance².
void evaluateField();

// Where the threshold is crossed between p1 and p2.
Vector3 interpolateEdge(const FieldPoint& p1, const FieldPoint& p2, float threshold);

// Emits the cell's triangles, each corner as its unit normal, then its
// position, through the vertex operations below. Call between
// glBegin(GL_TRIANGLES) and glEnd.
void polygoniseCell(const GridCell& cell, float threshold);

// Where triangle corners go: glNormal3fv and glVertex3fv unless a test or a
// benchmark swaps in its own.
struct VertexOps {
    void (*normal)(const float* xyz);
    void (*vertex)(const float* xyz);
};
void setVertexOps(const VertexOps& ops);

// Whether the AVX2 loops (the field, the vertices' normals) can run
// here, and the choice of them or the plain loops (by default the AVX2 ones
// where they can run). Both give the same floats; the choice is there so that
// tests can compare the two.
bool vectorMetaballLoopsAvailable();
void useVectorMetaballLoops(bool use);

// One frame of metaballs with the balls where their paths are at `time`
// seconds: the outer shell sphere-mapped with environmentTexture, the two inner
// ones with ballTexture.
// Expects: modelview current and holding the camera; GL_TEXTURE_2D on; depth
// test on with GL_LEQUAL; blending off; GL_LIGHT1 on; default material.
// Leaves: blending off with (GL_SRC_ALPHA, GL_ONE) set; depth writes on;
// sphere-map texgen for s and t off; lighting off; GL_LIGHT0 on at the scene
// origin; ballTexture bound; the modelview matrix unchanged.
void drawMetaballs(double time, GLuint environmentTexture, GLuint ballTexture);
