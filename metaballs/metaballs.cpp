#include "metaballs/metaballs.h"

// Placeholder until the field is built.
void createMetaballGrid()
{
}
