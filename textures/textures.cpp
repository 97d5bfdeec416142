#include "textures/textures.h"

TextureSet textures;

// Placeholder until the texture set is built: nothing is made, nothing fails.
bool loadTextures()
{
    return true;
}

void releaseTextures()
{
}
