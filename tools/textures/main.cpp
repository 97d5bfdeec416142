// morvelants-textures DIR: makes the intro's seven textures with the intro's
// own code in an off-screen OpenGL context, reads them back and writes them as
// PNG files named by role.
#include "platform/gl.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/offscreen.h"
#include "textures/textures.h"
#include "tools/common/output_file.h"
#include "tools/common/png_file.h"
#include "tools/common/version.h"

namespace {

// Holds the address of the texture name, not its value: the table is built before main runs, and
// loadTextures sets the names later. `alpha` picks the read-back format and is passed on to the
// PNG writer.
struct Role {
    const char* name;
    const GLuint* texture;
    bool alpha;
};

const Role roles[] = {
    {"environmentTexture", &textures.environmentTexture, false},
    {"ballTexture", &textures.ballTexture, false},
    {"cubeTexture", &textures.cubeTexture, false},
    {"panelTexture", &textures.panelTexture, true},
    {"bandTexture", &textures.bandTexture, true},
    {"logoTexture", &textures.logoTexture, true},
    {"fontTexture", &textures.fontTexture, true},
};

// PNG rows run top to bottom; texture row 0 is the bottom of the picture.
bool writeTexture(const Role& role, const std::string& dir, std::string& error)
{
    glBindTexture(GL_TEXTURE_2D, *role.texture);
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    // Four bytes a texel cover both formats. An RGB read fills only the first three quarters: 768
    // of 1024 bytes for 16 x 16.
    std::vector<std::uint8_t> texels(static_cast<std::size_t>(width) * height * 4);
    // With the default alignment of 4, OpenGL would pad RGB rows whose byte length is no multiple
    // of 4. A width of 5 gives 15 bytes, padded to 16, and each row would start a byte further
    // off.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, role.alpha ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    return writePngFile(dir + "/" + role.name + ".png", width, height, role.alpha, texels.data(), RowOrder::bottomFirst,
                        error);
}

constexpr const char* usage = "usage: morvelants-textures DIR\n"
                              "Makes the intro's seven textures as the intro does (off-screen, no window) and\n"
                              "writes each as DIR/<role>.png, upright (texture row 0 at the bottom):\n"
                              "environmentTexture, ballTexture, cubeTexture (RGB); panelTexture, bandTexture,\n"
                              "logoTexture, fontTexture (RGBA). DIR is created when it does not exist.\n";

} // namespace

int main(int argc, char** argv)
{
    if (answerVersion(argc, argv, "morvelants-textures"))
        return 0;
    std::string dir;
    int exitCode = 0;
    if (!readFolderArgument(argc, argv, "morvelants-textures", usage, dir, exitCode))
        return exitCode;
    std::string error;
    if (!makeFolder(dir, error)) {
        std::fprintf(stderr, "morvelants-textures: %s\n", error.c_str());
        return 1;
    }
    // The context has to exist before loadTextures and any other OpenGL call. Its 16 x 16 size
    // does not limit the pictures, whose sizes are asked of the textures themselves.
    if (!openOffscreenContext(16, 16)) {
        std::fprintf(stderr, "morvelants-textures: no off-screen OpenGL context\n");
        return 1;
    }
    const bool loaded = loadTextures();
    // A failed load does not end the run: the textures that were made are still written, but the
    // exit status stays 1.
    int status = loaded ? 0 : 1;
    if (!loaded)
        std::fprintf(stderr, "morvelants-textures: a bitmap texture could not be made\n");
    for (const Role& role : roles) {
        // Name 0 means there is no texture for this role, so it is skipped. A failed write is
        // reported and the loop goes on to the remaining roles.
        if (*role.texture && !writeTexture(role, dir, error)) {
            std::fprintf(stderr, "morvelants-textures: %s\n", error.c_str());
            status = 1;
        }
    }
    // The release comes before the context closes, because texture names belong to the context.
    releaseTextures();
    closeOffscreenContext();
    return status;
}
