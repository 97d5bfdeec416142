#pragma once
// The metaball field and its marching-cubes polygoniser.

// Builds the fixed sampling lattice; called once by loadTextures.
void createMetaballGrid();
