#include "music/music.h"

// Placeholder until the sound output exists: the intro runs silently.
bool musicStart()
{
    return false;
}

void musicStop()
{
}
