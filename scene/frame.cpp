// One frame of the intro: the clear, the camera, the backdrop cube, the
// metaballs, the logo panel and the 2D text overlay, in that order.
#include "scene/scene.h"

#include "metaballs/metaballs.h"
#include "textures/textures.h"
#include "timeline/frame_clock.h"

#include "platform/gl.h"

#include <cmath>

SceneState scene;

// Faces in the order front, back, top, bottom, right, left.
const std::array<CubeFace, 6> cubeFaces = {{
    {{0, 0, 1}, {{0, 0, -1, -1, 1}, {1, 0, 1, -1, 1}, {1, 1, 1, 1, 1}, {0, 1, -1, 1, 1}}},
    {{0, 0, -1}, {{1, 0, -1, -1, -1}, {1, 1, -1, 1, -1}, {0, 1, 1, 1, -1}, {0, 0, 1, -1, -1}}},
    {{0, 1, 0}, {{0, 1, -1, 1, -1}, {0, 0, -1, 1, 1}, {1, 0, 1, 1, 1}, {1, 1, 1, 1, -1}}},
    {{0, -1, 0}, {{1, 1, -1, -1, -1}, {0, 1, 1, -1, -1}, {0, 0, 1, -1, 1}, {1, 0, -1, -1, 1}}},
    {{1, 0, 0}, {{1, 0, 1, -1, -1}, {1, 1, 1, 1, -1}, {0, 1, 1, 1, 1}, {0, 0, 1, -1, 1}}},
    {{-1, 0, 0}, {{0, 0, -1, -1, -1}, {1, 0, -1, -1, 1}, {1, 1, -1, 1, 1}, {0, 1, -1, 1, -1}}},
}};

namespace {

constexpr double sceneStartTime = 3.0; // nothing is drawn before it

void applyCameraTransform(double t)
{
    glTranslatef(0.0f, 0.0f, frameClock.cameraDistance);
    glRotatef(scene.cameraPitch, 1.0f, 0.0f, 0.0f);
    glRotatef(scene.cameraYaw, 0.0f, 1.0f, 0.0f);
    // Taken in the rotated frame: the scene's centre wobbles on a Lissajous path.
    glTranslatef(static_cast<float>(std::sin(0.6f * t)), static_cast<float>(std::cos(0.9f * t)), 0.0f);
}

// The 640 x 480 overlay the text is typed in, stretched over the viewport.
void drawTextOverlay()
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(0.0, 640.0, 0.0, 480.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    if (scene.layers.textPage)
        drawTextPage();

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void drawComposition()
{
    const float alpha = overlayAlpha();
    glColor4f(1.0f, 1.0f, 1.0f, alpha);

    // Lit with no colour material, so the colour above leaves the cube at full
    // strength; it is the colour the logo panel draws with.
    glBindTexture(GL_TEXTURE_2D, textures.cubeTexture);
    drawBackdropCube();
    glClear(GL_DEPTH_BUFFER_BIT); // everything after this lies over the cube

    if (scene.layers.metaballs)
        drawMetaballs(frameClock.totalTime, textures.environmentTexture, textures.ballTexture);
    else
        glDisable(GL_LIGHTING); // as the metaball passes leave it
    if (scene.layers.logoPanel)
        drawLogoPanel();

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    drawTextOverlay();
    glEnable(GL_DEPTH_TEST);
}

// One quad of the logo panel: texture coordinates and positions in drawing
// order, in the plane z = -1.
struct PanelVertex {
    float s, t, x, y;
};

void drawPanelQuad(const std::array<PanelVertex, 4>& quad)
{
    glBegin(GL_QUADS);
    for (const PanelVertex& vertex : quad) {
        glTexCoord2f(vertex.s, vertex.t);
        glVertex3f(vertex.x, vertex.y, -1.0f);
    }
    glEnd();
}

} // namespace

bool drawFrame()
{
    const double t = frameClock.totalTime;

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    glEnable(GL_LIGHT1);
    applyCameraTransform(t);
    glDisable(GL_BLEND);
    glEnable(GL_LIGHTING);

    if (t < sceneStartTime)
        glColor4f(0.0f, 0.0f, 0.0f, 0.0f);
    else
        drawComposition();

    glDisable(GL_BLEND);
    return stepFrame();
}

bool stepFrame()
{
    if (frameClock.totalTime < sceneStartTime)
        frameClock.pageTime = 0.0; // the first page starts at 3 s
    else
        advanceTypewriter();
    scene.cameraPitch = stepCameraAngle(scene.cameraPitch, pitchStep);
    scene.cameraYaw = stepCameraAngle(scene.cameraYaw, yawStep);
    return true;
}

void drawBackdropCube()
{
    glBegin(GL_QUADS);
    for (const CubeFace& face : cubeFaces) {
        glNormal3fv(face.normal);
        for (const CubeVertex& vertex : face.vertices) {
            glTexCoord2f(vertex.s, vertex.t);
            glVertex3f(vertex.x, vertex.y, vertex.z);
        }
    }
    glEnd();
}

void drawLogoPanel()
{
    glDepthFunc(GL_ALWAYS);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glLoadIdentity(); // the projection stays the window's perspective

    // Steps by 0.01 seventy times a second of page time and wraps after 100
    // steps; 0 at the start of every page.
    const auto scrollSteps = static_cast<long long>(frameClock.pageTime * 70.0);
    const auto f = static_cast<float>((scrollSteps % 100) * static_cast<double>(0.01f));

    glBindTexture(GL_TEXTURE_2D, textures.logoTexture);
    drawPanelQuad({{{0, 0, -0.7f, 0.075f}, {1, 0, 0.7f, 0.075f}, {1, 1, 0.7f, 0.475f}, {0, 1, -0.7f, 0.475f}}});
    glBindTexture(GL_TEXTURE_2D, textures.bandTexture);
    drawPanelQuad({{{0, 0, -1, -0.39f}, {1, 0, 1, -0.39f}, {1, 1, 1, -0.45f}, {0, 1, -1, -0.45f}}});
    // The lower line runs its texture right to left, the upper one left to right.
    glBindTexture(GL_TEXTURE_2D, textures.environmentTexture);
    drawPanelQuad({{{f, 0, 1, -0.39f}, {f + 1, 0, -1, -0.39f}, {f + 1, 1, -1, -0.392f}, {f, 1, 1, -0.392f}}});
    drawPanelQuad({{{f, 0, -1, 0.122f}, {f + 1, 0, 1, 0.122f}, {f + 1, 1, 1, 0.12f}, {f, 1, -1, 0.12f}}});
    glBindTexture(GL_TEXTURE_2D, textures.panelTexture);
    drawPanelQuad({{{0, 0, -1, -0.39f}, {1, 0, 1, -0.39f}, {1, 1, 1, 0.12f}, {0, 1, -1, 0.12f}}});

    glDepthFunc(GL_LEQUAL);
}

float overlayAlpha()
{
    if (frameClock.exitFade > 0.0f || frameClock.exitDone)
        return frameClock.exitFade;
    const auto e = static_cast<float>(frameClock.totalTime - sceneStartTime);
    return e < 2.0f ? e * 0.5f : 1.0f;
}

float stepCameraAngle(float angle, float step)
{
    angle += step;
    if (angle > 360.0f)
        angle -= 360.0f;
    if (angle < 0.0f)
        angle += 360.0f;
    return angle;
}
