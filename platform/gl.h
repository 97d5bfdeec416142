#pragma once
// The OpenGL 1.x and GLU declarations, for every form that draws: the one
// place that knows where a system keeps them.
#include <GL/gl.h>
#include <GL/glu.h>
