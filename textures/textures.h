#pragma once
// The textures subsystem: the seven textures of the intro, made once at start-up.
//
// Sections:
//   1. The texture set (needs OpenGL): loadTextures, releaseTextures
//   2. The texture generator: Layers, scriptRandom, the byte-code interpreter and
//      its three scripts (CPU only), and the upload of a script's result (OpenGL)
//   3. Bitmap textures: the BMP decoder and the logo's and font's alpha rules (CPU only)
#include "platform/gl.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// ---- 1. The texture set ----------------------------------------------------

struct TextureSet {
    GLuint environmentTexture = 0;
    GLuint ballTexture = 0;
    GLuint cubeTexture = 0;
    GLuint panelTexture = 0;
    GLuint bandTexture = 0;
    GLuint logoTexture = 0;
    GLuint fontTexture = 0;
};

extern TextureSet textures;

// Makes all seven textures and then the metaball lattice. Needs a current
// OpenGL context. False when a bitmap failed to load; everything else is still
// made then.
bool loadTextures();
// Deletes the three generated textures (the others end with the context).
void releaseTextures();

// ---- 2. The texture generator ---------------------------------------------

constexpr int layerSize = 256; // texels per side
constexpr int layerBytes = layerSize * layerSize * 3;
constexpr int layerCount = 4;

// 256×256 texels of R, G, B, row-major: texel (x, y) at byte 3·(256·y + x).
struct Layer {
    std::array<std::uint8_t, layerBytes> texels{};

    std::uint8_t* at(int x, int y) { return &texels[3 * (layerSize * y + x)]; }
    const std::uint8_t* at(int x, int y) const { return &texels[3 * (layerSize * y + x)]; }
    bool operator==(const Layer&) const = default;
};

struct LayerSet {
    std::array<Layer, layerCount> layers{};
};

// The generator's random source: s = s·214013 + 2531011 (mod 2^32), each draw
// gives (s >> 16) & 0x7FFF. Process-global, state 1 until first seeded.
void seedScriptRandom(std::uint32_t seed);
int nextScriptRandom();

// A script: byte 0 is the record count N, then N records of 9 bytes:
// opcode, q0 (high nibble Layer, low nibble channel), q1 … q6, seed.
constexpr int textureOpBytes = 9;

enum class ScriptError {
    none,
    empty,      // not even the record count
    truncated,  // fewer bytes than the record count asks for
    badLayer,   // a Layer nibble above 3
    badChannel, // a generator's channel nibble above 2
};

// The three scripts of the intro: environmentTexture, ballTexture, cubeTexture.
extern const std::array<std::uint8_t, 1 + 5 * textureOpBytes> environmentScript;
extern const std::array<std::uint8_t, 1 + 5 * textureOpBytes> ballScript;
extern const std::array<std::uint8_t, 1 + 9 * textureOpBytes> cubeScript;

// Checks the whole script first; a bad one leaves the Layers untouched. A good
// one clears all four Layers to black and runs its records in order; Layer 0
// then holds the result.
ScriptError runTextureScript(std::span<const std::uint8_t> script, LayerSet& layers);

// Whether the interpreter's AVX2 loops can run here, and the choice of them or
// the plain loops (by default the AVX2 ones where they can run). Both give the
// same bytes; the choice is there so that tests can compare the two.
bool vectorTextureLoopsAvailable();
void useVectorTextureLoops(bool use);

// Filter of the generated textures: 0 nearest, 1 linear, 2 trilinear with
// mipmaps (where the caller allows them). The intro uses 1.
extern int filterMode;

// Runs the script and uploads Layer 0 as a new GL_RGB 256×256 texture with
// GL_REPEAT. Needs a current OpenGL context. 0 when the script is bad.
GLuint buildScriptTexture(std::span<const std::uint8_t> script, LayerSet& layers, bool allowMipmaps);
// Makes environmentTexture, ballTexture and cubeTexture from the three scripts.
void generateTextures();

// ---- 3. Bitmap textures ----------------------------------------------------

// A decoded bitmap: width × height pixels of B, G, R, bottom row first, with no
// row padding.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

enum class BitmapError {
    none,
    truncated,         // shorter than its headers or its pixel data
    notBitmap,         // no "BM" signature
    unsupportedHeader, // an info header shorter than BITMAPINFOHEADER
    unsupportedFormat, // not one plane of 24 bits per pixel, uncompressed
    badDimensions,     // width or height not positive (a top-down bitmap included)
    badSizes,          // file size, pixel offset or image size that do not add up
};

// Reads a BMP file: file header, BITMAPINFOHEADER (or a later, longer one),
// 24-bit uncompressed, positive height, rows padded to four bytes. On failure
// `bitmap` is left as it was.
BitmapError decodeBitmap(std::span<const std::uint8_t> file, Bitmap& bitmap);

// Texture images of width × height texels R, G, B, A in the bitmap's pixel order.
// Logo: artwork (any pixel not pure black) 224; pure black 255 strictly between
// pixel 30·w and pixel 240·w, else 0.
std::vector<std::uint8_t> logoImage(const Bitmap& bitmap);
// Font: pure green (0, 255, 0) is the key, alpha 0; everything else 255.
std::vector<std::uint8_t> fontImage(const Bitmap& bitmap);
