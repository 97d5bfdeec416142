// morvelants-textures DIR: makes the intro's seven textures with the intro's
// own code in an off-screen OpenGL context, reads them back and writes them as
// PNG files named by role.
#include <GL/gl.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/offscreen.h"
#include "textures/textures.h"

namespace {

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
bool writePng(const std::string& path, int width, int height, bool alpha, const std::vector<std::uint8_t>& texels)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool written = false;
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        const std::size_t rowBytes = static_cast<std::size_t>(width) * (alpha ? 4 : 3);
        for (int y = height - 1; y >= 0; --y)
            png_write_row(png, texels.data() + y * rowBytes);
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 && written;
}

bool writeTexture(const Role& role, const std::string& dir)
{
    if (!*role.texture)
        return false;
    glBindTexture(GL_TEXTURE_2D, *role.texture);
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    std::vector<std::uint8_t> texels(static_cast<std::size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, role.alpha ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    return writePng(dir + "/" + role.name + ".png", width, height, role.alpha, texels);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
        std::printf("usage: morvelants-textures DIR\n"
                    "Makes the intro's seven textures as the intro does (off-screen, no window) and\n"
                    "writes each as DIR/<role>.png, upright (texture row 0 at the bottom):\n"
                    "environmentTexture, ballTexture, cubeTexture (RGB); panelTexture, bandTexture,\n"
                    "logoTexture, fontTexture (RGBA).\n");
        return argc == 2 ? 0 : 2;
    }
    if (!openOffscreenContext(16, 16)) {
        std::fprintf(stderr, "morvelants-textures: no off-screen OpenGL context\n");
        return 1;
    }
    const bool loaded = loadTextures();
    int status = loaded ? 0 : 1;
    if (!loaded)
        std::fprintf(stderr, "morvelants-textures: a bitmap texture could not be made\n");
    for (const Role& role : roles) {
        if (*role.texture && !writeTexture(role, argv[1])) {
            std::fprintf(stderr, "morvelants-textures: cannot write %s/%s.png\n", argv[1], role.name);
            status = 1;
        }
    }
    releaseTextures();
    closeOffscreenContext();
    return status;
}
