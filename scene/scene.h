#pragma once
// What each frame draws.

// Draws one frame from the frame clock; true when it was drawn.
bool drawFrame();
