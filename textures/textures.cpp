// The texture set: the order in which the seven textures are made, the two
// solid ones, the two bitmap ones, and the upload of the generated ones.
#include "textures/textures.h"

#include "metaballs/metaballs.h"
#include "platform/resources.h"

#include "platform/gl.h"

#include <memory>

TextureSet textures;
int filterMode = 1;

namespace {

// Uploads a single mip level, so minFilter must not be a mipmap filter or the texture would be
// incomplete. Wrapping keeps OpenGL's default, GL_REPEAT, and the new texture is still bound to
// GL_TEXTURE_2D on return.
GLuint uploadTexture(GLenum internalFormat, int width, int height, GLenum format, const std::uint8_t* pixels,
                     GLint minFilter, GLint magFilter)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    return name;
}

GLuint solidTexture(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    std::vector<std::uint8_t> image(16 * 16 * 4);
    for (std::size_t i = 0; i < image.size(); i += 4) {
        image[i + 0] = r;
        image[i + 1] = g;
        image[i + 2] = b;
        image[i + 3] = a;
    }
    return uploadTexture(GL_RGBA8, 16, 16, GL_RGBA, image.data(), GL_LINEAR, GL_LINEAR);
}

// 0 when the resource is missing or is not a bitmap the decoder takes.
GLuint bitmapTexture(const char* name, std::vector<std::uint8_t> (*makeImage)(const Bitmap&), GLint filter)
{
    Bitmap bitmap;
    // Decoding comes before any OpenGL call, so a failure leaves no texture name behind.
    if (decodeBitmap(findResource("BITMAP", name), bitmap) != BitmapError::none)
        return 0;
    const std::vector<std::uint8_t> image = makeImage(bitmap);
    // The bitmap's bottom row comes first, which is also where OpenGL puts t = 0, so no flip is
    // needed.
    return uploadTexture(GL_RGBA8, bitmap.width, bitmap.height, GL_RGBA, image.data(), filter, filter);
}

// Clears the caller's variable as well, so a second call finds 0 and deletes nothing.
void deleteTexture(GLuint& name)
{
    if (name)
        glDeleteTextures(1, &name);
    name = 0;
}

} // namespace

GLuint buildScriptTexture(std::span<const std::uint8_t> script, LayerSet& layers, bool allowMipmaps)
{
    if (runTextureScript(script, layers) != ScriptError::none)
        return 0;
    const Layer& result = layers.layers[0];
    // Mode 2 without the caller's permission falls back to linear filtering. The mode is read at
    // build time, so changing it later leaves existing textures as they are.
    const bool mipmaps = filterMode == 2 && allowMipmaps;
    GLint minFilter = GL_LINEAR;
    GLint magFilter = GL_LINEAR;
    if (filterMode == 0)
        minFilter = magFilter = GL_NEAREST;
    else if (mipmaps)
        minFilter = GL_LINEAR_MIPMAP_LINEAR;

    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // Each row is 256 · 3 = 768 bytes, a multiple of four, so OpenGL's default unpack alignment
    // fits without padding.
    if (mipmaps)
        gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGB, layerSize, layerSize, GL_RGB, GL_UNSIGNED_BYTE, result.texels.data());
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, layerSize, layerSize, 0, GL_RGB, GL_UNSIGNED_BYTE, result.texels.data());
    return name;
}

void generateTextures()
{
    // Four Layers of 196608 bytes make 786432 bytes, a lot for a stack, so the set lives on the
    // heap. The three scripts can share it because each good run clears it first and the upload
    // copies Layer 0 out before the next run.
    const auto layers = std::make_unique<LayerSet>();
    textures.environmentTexture = buildScriptTexture(environmentScript, *layers, true);
    textures.ballTexture = buildScriptTexture(ballScript, *layers, true);
    textures.cubeTexture = buildScriptTexture(cubeScript, *layers, true);
}

bool loadTextures()
{
    generateTextures();
    // Dark blue at alpha 95 / 255, about 0.37; the band after it is opaque black.
    textures.panelTexture = solidTexture(0, 0, 95, 95);
    textures.bandTexture = solidTexture(0, 0, 0, 255);
    textures.logoTexture = bitmapTexture("IDB_LOGO", logoImage, GL_LINEAR);
    textures.fontTexture = bitmapTexture("IDB_FONT", fontImage, GL_NEAREST);
    createMetaballGrid();
    return textures.logoTexture != 0 && textures.fontTexture != 0;
}

void releaseTextures()
{
    deleteTexture(textures.environmentTexture);
    deleteTexture(textures.ballTexture);
    deleteTexture(textures.cubeTexture);
}
