#pragma once
// The texture set: seven OpenGL texture names, bound by role.
#include <GL/gl.h>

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

// Needs a current OpenGL context. False when a bitmap failed to load.
bool loadTextures();
void releaseTextures();
