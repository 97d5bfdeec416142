#include "scene/scene.h"

#include <GL/gl.h>

// Placeholder until the composition is built: a black frame.
bool drawFrame()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return true;
}
