#pragma once
// The intro's music: starts and stops the module playing on the sound device.

// False when there is no sound: the intro then runs silently.
bool musicStart();
void musicStop();
