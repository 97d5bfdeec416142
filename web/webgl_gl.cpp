// The OpenGL 1.x calls the intro makes, over WebGL 2. The vertex work (matrix
// stacks, lighting, sphere mapping) is web/fixed_function.cpp's, done on the
// CPU per vertex as the fixed-function pipeline defines it; each glEnd hands
// its finished triangles to one pass-through shader that modulates the
// texture by the vertex colour. Render state that WebGL has (blending, depth,
// textures, clearing, the viewport) goes straight to it through emscripten's
// emscripten_gl* names, since the gl* names are the ones defined here.
//
// WebGL 2 rather than 1: the font and logo textures are 1024 × 256 with
// GL_REPEAT and GL_RGBA8, and the script textures have mipmaps made by
// glGenerateMipmap; WebGL 1 would need power-of-two sizes kept in mind and
// an unsized format.
#include "web/fixed_function.h"

#include <emscripten/html5.h>

#include "platform/gl.h"

extern "C" {
// C linkage carries no parameter types, so these declarations have to be kept in agreement with
// Emscripten's own by hand.
void emscripten_glEnable(GLenum);
void emscripten_glDisable(GLenum);
void emscripten_glBindTexture(GLenum, GLuint);
void emscripten_glTexParameteri(GLenum, GLenum, GLint);
void emscripten_glTexImage2D(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
void emscripten_glGenerateMipmap(GLenum);
void emscripten_glGenTextures(GLsizei, GLuint*);
void emscripten_glDeleteTextures(GLsizei, const GLuint*);
void emscripten_glDepthFunc(GLenum);
void emscripten_glDepthMask(GLboolean);
void emscripten_glBlendFunc(GLenum, GLenum);
void emscripten_glClear(GLbitfield);
void emscripten_glClearColor(GLfloat, GLfloat, GLfloat, GLfloat);
void emscripten_glClearDepthf(GLfloat);
void emscripten_glViewport(GLint, GLint, GLsizei, GLsizei);
void emscripten_glPixelStorei(GLenum, GLint);
GLuint emscripten_glCreateShader(GLenum);
void emscripten_glShaderSource(GLuint, GLsizei, const char* const*, const GLint*);
void emscripten_glCompileShader(GLuint);
GLuint emscripten_glCreateProgram();
void emscripten_glAttachShader(GLuint, GLuint);
void emscripten_glBindAttribLocation(GLuint, GLuint, const char*);
void emscripten_glLinkProgram(GLuint);
void emscripten_glUseProgram(GLuint);
GLint emscripten_glGetUniformLocation(GLuint, const char*);
void emscripten_glUniform1i(GLint, GLint);
void emscripten_glGenBuffers(GLsizei, GLuint*);
void emscripten_glBindBuffer(GLenum, GLuint);
void emscripten_glBufferData(GLenum, GLsizeiptr, const void*, GLenum);
void emscripten_glEnableVertexAttribArray(GLuint);
void emscripten_glVertexAttribPointer(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*);
void emscripten_glDrawArrays(GLenum, GLint, GLsizei);
}

namespace {

constexpr GLenum arrayBuffer = 0x8892;    // GL_ARRAY_BUFFER
constexpr GLenum streamDraw = 0x88E0;     // GL_STREAM_DRAW
constexpr GLenum vertexShader = 0x8B31;   // GL_VERTEX_SHADER
constexpr GLenum fragmentShader = 0x8B30; // GL_FRAGMENT_SHADER

// The input names are the ones prepareContext binds to locations 0, 1 and 2, so a rename has to be
// made in both places. #version must open the source, hence no line break after the opening
// bracket.
const char* const vertexSource = R"(#version 300 es
in vec4 clip;
in vec4 colour;
in vec2 texture;
out vec4 vertexColour;
out vec2 vertexTexture;
void main()
{
    gl_Position = clip;
    vertexColour = colour;
    vertexTexture = texture;
})";

// GLSL ES gives fragment shaders no default float precision, so it has to be stated. With
// texturing off the texture has no part in the result: the vertex colour goes out as it is.
const char* const fragmentSource = R"(#version 300 es
precision highp float;
uniform sampler2D image;
uniform bool textured;
in vec4 vertexColour;
in vec2 vertexTexture;
out vec4 fragment;
void main()
{
    fragment = textured ? vertexColour * texture(image, vertexTexture) : vertexColour;
})";

// Two kinds of state: the program, buffer and uniform location belong to one context and are made
// anew for another, while the texturing and texgen flags record the intro's calls and carry over.
struct WebGl {
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0; // the one the objects below belong to
    GLuint program = 0;
    GLuint buffer = 0;
    GLint texturedLocation = -1;
    bool textured = false;    // GL_TEXTURE_2D
    // Cleared when GL_TEXTURE_2D is set or a new program is made; glEnd sends the uniform only
    // when this is false.
    bool texturedSet = false; // the uniform holds `textured`
    bool texgenS = false;     // GL_TEXTURE_GEN_S enabled
    bool texgenT = false;
    bool sphereS = false; // GL_TEXTURE_GEN_MODE is GL_SPHERE_MAP
    bool sphereT = false;
};

WebGl webGl;

// The null length array tells glShaderSource that the source ends at its terminating zero.
GLuint compile(GLenum type, const char* source)
{
    const GLuint shader = emscripten_glCreateShader(type);
    emscripten_glShaderSource(shader, 1, &source, nullptr);
    emscripten_glCompileShader(shader);
    return shader;
}

// The program and buffer of the context in force, made on its first draw.
void prepareContext()
{
    // Programs and buffers cannot be used in another context, so a changed handle means making all
    // of them again. While the handle stays the same, this comparison is the whole cost per draw.
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_get_current_context();
    if (context == webGl.context)
        return;
    webGl.context = context;
    webGl.program = emscripten_glCreateProgram();
    emscripten_glAttachShader(webGl.program, compile(vertexShader, vertexSource));
    emscripten_glAttachShader(webGl.program, compile(fragmentShader, fragmentSource));
    // Bound locations take effect at linking, so these calls must come before glLinkProgram. They
    // fix the numbers that the attribute pointers below rely on.
    emscripten_glBindAttribLocation(webGl.program, 0, "clip");
    emscripten_glBindAttribLocation(webGl.program, 1, "colour");
    emscripten_glBindAttribLocation(webGl.program, 2, "texture");
    emscripten_glLinkProgram(webGl.program);
    // glUniform1i writes to the program in use, so this has to come before the sampler is set.
    emscripten_glUseProgram(webGl.program);
    emscripten_glUniform1i(emscripten_glGetUniformLocation(webGl.program, "image"), 0);
    webGl.texturedLocation = emscripten_glGetUniformLocation(webGl.program, "textured");
    // The new program's uniform starts at 0 whatever the flag says, so the next step in glEnd must
    // send it again.
    webGl.texturedSet = false;
    emscripten_glGenBuffers(1, &webGl.buffer);
    // glVertexAttribPointer records the buffer bound at the time, so the binding comes first. It
    // is also left in place for glEnd, which fills this same buffer.
    emscripten_glBindBuffer(arrayBuffer, webGl.buffer);
    // Ten floats make 40 bytes a vertex, with the clip position at 0, the colour at 16 and the
    // texture coordinates at 32. Changing FinishedVertex's member types or sizes means changing
    // the component counts below.
    const auto stride = static_cast<GLsizei>(sizeof(FinishedVertex));
    emscripten_glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride,
                                     reinterpret_cast<const void*>(offsetof(FinishedVertex, clip)));
    emscripten_glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride,
                                     reinterpret_cast<const void*>(offsetof(FinishedVertex, colour)));
    emscripten_glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                                     reinterpret_cast<const void*>(offsetof(FinishedVertex, texture)));
    for (GLuint attribute = 0; attribute < 3; ++attribute)
        emscripten_glEnableVertexAttribArray(attribute);
}

// A coordinate is generated only when it is both enabled and in sphere-map mode. OpenGL sets the
// two by separate calls in either order, so both are kept and combined after each change.
void updateTexgen()
{
    fixedFunction.sphereMapS = webGl.texgenS && webGl.sphereS;
    fixedFunction.sphereMapT = webGl.texgenT && webGl.sphereT;
}

// Capabilities the vertex pipeline or the shader handles; false for WebGL's own.
bool setCapability(GLenum cap, bool on)
{
    // The light names are consecutive, so GL_LIGHT0 + 3 is lights[3].
    if (cap >= GL_LIGHT0 && cap < GL_LIGHT0 + lightCount) {
        fixedFunction.lights[cap - GL_LIGHT0].enabled = on;
        return true;
    }
    switch (cap) {
    case GL_LIGHTING:
        fixedFunction.lighting = on;
        return true;
    case GL_TEXTURE_GEN_S:
        webGl.texgenS = on;
        updateTexgen();
        return true;
    case GL_TEXTURE_GEN_T:
        webGl.texgenT = on;
        updateTexgen();
        return true;
    // WebGL has no such capability, so it becomes a shader uniform. It is only marked here and
    // sent by the next glEnd that draws, so switching several times between draws costs one
    // update.
    case GL_TEXTURE_2D:
        webGl.textured = on;
        webGl.texturedSet = false;
        return true;
    default:
        return false;
    }
}

// GL_RGB stays as it is and any other format is stored as GL_RGBA.
GLenum pixelFormat(GLenum format)
{
    return format == GL_RGB ? GL_RGB : GL_RGBA;
}

} // namespace

extern "C" {

// The pipeline is asked first because WebGL would answer a name such as GL_LIGHTING with an error
// instead of an effect.
void glEnable(GLenum cap)
{
    if (!setCapability(cap, true))
        emscripten_glEnable(cap);
}

void glDisable(GLenum cap)
{
    if (!setCapability(cap, false))
        emscripten_glDisable(cap);
}

void glShadeModel(GLenum)
{
    // GL_SMOOTH, the only model the intro sets, is how WebGL interpolates.
}

void glHint(GLenum, GLenum)
{
    // Perspective-correct interpolation is WebGL's only kind.
}

void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha)
{
    emscripten_glClearColor(red, green, blue, alpha);
}

// OpenGL ES, and so WebGL, takes the clear depth only as a float.
void glClearDepth(GLclampd depth)
{
    emscripten_glClearDepthf(static_cast<GLfloat>(depth));
}

void glClear(GLbitfield mask)
{
    emscripten_glClear(mask);
}

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    emscripten_glViewport(x, y, width, height);
}

void glDepthFunc(GLenum func)
{
    emscripten_glDepthFunc(func);
}

void glDepthMask(GLboolean flag)
{
    emscripten_glDepthMask(flag);
}

void glBlendFunc(GLenum source, GLenum destination)
{
    emscripten_glBlendFunc(source, destination);
}

void glGenTextures(GLsizei n, GLuint* textures)
{
    emscripten_glGenTextures(n, textures);
}

void glDeleteTextures(GLsizei n, const GLuint* textures)
{
    emscripten_glDeleteTextures(n, textures);
}

void glBindTexture(GLenum target, GLuint texture)
{
    emscripten_glBindTexture(target, texture);
}

void glTexParameteri(GLenum target, GLenum name, GLint value)
{
    emscripten_glTexParameteri(target, name, value);
}

void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const GLvoid* pixels)
{
    // Rows are taken as tightly packed. Under the default alignment of 4, an RGB row 3 pixels
    // wide, 9 bytes, would be read as 12 and the following rows would shift.
    emscripten_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // WebGL needs an internal format that agrees with the pixel format, and does not take the
    // component counts (3 or 4) OpenGL 1.x allows. So only GL_RGBA8 is kept; otherwise the pixel
    // format decides.
    const GLint internal = internalFormat == GL_RGBA8 ? GL_RGBA8 : static_cast<GLint>(pixelFormat(format));
    emscripten_glTexImage2D(target, level, internal, width, height, border, format, type, pixels);
}

// The component count is ignored, as the format already tells it. Only level 0 is uploaded, at its
// given size, and the smaller levels are made from it, so the upload must come before
// glGenerateMipmap. 0 is GLU's value for success.
GLint gluBuild2DMipmaps(GLenum target, GLint, GLsizei width, GLsizei height, GLenum format, GLenum type,
                        const void* data)
{
    emscripten_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    emscripten_glTexImage2D(target, 0, static_cast<GLint>(pixelFormat(format)), width, height, 0, format, type, data);
    emscripten_glGenerateMipmap(target);
    return 0;
}

// A coordinate other than GL_S counts as T. A mode other than GL_SPHERE_MAP turns generation off
// for it, and the vertex keeps the coordinate from glTexCoord2f.
void glTexGeni(GLenum coord, GLenum name, GLint value)
{
    if (name != GL_TEXTURE_GEN_MODE)
        return;
    (coord == GL_S ? webGl.sphereS : webGl.sphereT) = value == GL_SPHERE_MAP;
    updateTexgen();
}

void glLightfv(GLenum light, GLenum name, const GLfloat* params)
{
    // Checked before the subtraction is used as an index into the lights; a light outside the
    // range is ignored.
    if (light < GL_LIGHT0 || light >= GL_LIGHT0 + lightCount)
        return;
    Light& l = fixedFunction.lights[light - GL_LIGHT0];
    switch (name) {
    case GL_POSITION:
        // Goes through the modelview in force now, so this call's place among the matrix calls
        // matters; the two colours below are stored as given.
        setLightPosition(static_cast<int>(light - GL_LIGHT0), params);
        break;
    case GL_AMBIENT:
        l.ambient = {params[0], params[1], params[2], params[3]};
        break;
    case GL_DIFFUSE:
        l.diffuse = {params[0], params[1], params[2], params[3]};
        break;
    default:
        break;
    }
}

// A mode other than GL_PROJECTION selects the modelview stack.
void glMatrixMode(GLenum mode)
{
    selectMatrix(mode == GL_PROJECTION ? MatrixStack::projection : MatrixStack::modelview);
}

void glLoadIdentity()
{
    loadIdentity();
}

void glPushMatrix()
{
    pushMatrix();
}

void glPopMatrix()
{
    popMatrix();
}

void glTranslatef(GLfloat x, GLfloat y, GLfloat z)
{
    translate(x, y, z);
}

void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z)
{
    rotate(angle, x, y, z);
}

void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar)
{
    perspective(fovy, aspect, zNear, zFar);
}

// With -1 and 1 as near and far, the depth is just negated, so the z = 0 of glVertex2f lands at 0,
// in the middle of the range.
void gluOrtho2D(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top)
{
    ortho(left, right, bottom, top, -1.0, 1.0);
}

// Stays current until the next call, across glBegin and glEnd; each vertex copies it when it is
// added. With lighting on it is not used.
void glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha)
{
    fixedFunction.colour = {red, green, blue, alpha};
}

void glNormal3fv(const GLfloat* v)
{
    fixedFunction.normal = {v[0], v[1], v[2]};
}

void glTexCoord2f(GLfloat s, GLfloat t)
{
    fixedFunction.texture = {s, t};
}

// Only separate triangles and quads are gathered; another mode is passed as none, which
// beginPrimitive refuses.
void glBegin(GLenum mode)
{
    beginPrimitive(mode == GL_TRIANGLES ? Primitive::triangles : mode == GL_QUADS ? Primitive::quads : Primitive::none);
}

void glVertex2f(GLfloat x, GLfloat y)
{
    addVertex(x, y, 0.0f);
}

void glVertex3f(GLfloat x, GLfloat y, GLfloat z)
{
    addVertex(x, y, z);
}

void glVertex3fv(const GLfloat* v)
{
    addVertex(v[0], v[1], v[2]);
}

// The draw happens here, not at the glVertex calls. Matrices, lights and colours are already
// worked into the vertices, but blending, depth state, the bound texture and the texturing switch
// count as they stand at this call.
void glEnd()
{
    const std::vector<FinishedVertex>& triangles = endPrimitive();
    if (triangles.empty())
        return;
    // Has to come before the uniform test: for a new context it replaces the location and clears
    // texturedSet.
    prepareContext();
    if (!webGl.texturedSet) {
        emscripten_glUniform1i(webGl.texturedLocation, webGl.textured ? 1 : 0);
        webGl.texturedSet = true;
    }
    // Each draw replaces the buffer's whole contents; one quad is 6 vertices of 40 bytes, 240 in
    // all. The attribute pointers stay valid because the buffer object is the same one.
    emscripten_glBufferData(arrayBuffer, static_cast<GLsizeiptr>(triangles.size() * sizeof(FinishedVertex)),
                            triangles.data(), streamDraw);
    emscripten_glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(triangles.size()));
}

} // extern "C"
