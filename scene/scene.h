#pragma once
// What each frame draws: the backdrop cube, the metaballs, the logo panel and
// the typed text pages, and when. Main thread only, with the OpenGL context
// current; the picture follows the frame clock (timeline/frame_clock.h) and the
// state below, never the music.
#include <array>
#include <cstddef>

// ---- Frame composition -----------------------------------------------------

// The parts drawn over the backdrop cube; all of them in the intro. A frame
// capture may leave some out to show what each adds to the picture.
struct SceneLayers {
    bool metaballs = true;
    bool logoPanel = true;
    bool textPage = true; // drawn only; the typewriter runs either way
};

struct SceneState {
    float cameraPitch = 0.0f; // degrees about x, wrapped into [0, 360]
    float cameraYaw = 0.0f;   // degrees about y, wrapped into [0, 360]
    SceneLayers layers;
};
extern SceneState scene;

// Added to the camera angles after every drawn frame, in degrees.
inline constexpr float pitchStep = 2.6f;
inline constexpr float yawStep = -2.8f;

// The backdrop cube: six faces, each a normal and four vertices given as
// texture coordinate (s, t) and position; the cube spans -1 to 1.
struct CubeVertex {
    float s, t;
    float x, y, z;
};
struct CubeFace {
    float normal[3];
    CubeVertex vertices[4];
};
extern const std::array<CubeFace, 6> cubeFaces;

// Draws one frame from the frame clock, then takes its steps (stepFrame);
// always true. Expects the modelview matrix current and the window's
// perspective projection loaded.
bool drawFrame();

// What a drawn frame changes besides the picture, without drawing it: the
// typewriter's step (before 3 s, page time held at 0) and the camera angles'
// steps; always true. Makes no OpenGL call.
bool stepFrame();

// The cube as one batch of quads, in the current texture and state.
void drawBackdropCube();

// Logo, black band, the two scrolling lines and the translucent panel in the
// plane z = -1 of eye space, all in colour (1, 1, 1, overlayAlpha).
void drawLogoPanel();

// Alpha of the logo panel and the text: the exit fade while one runs,
// otherwise a linear fade-in from 3 s to 5 s of totalTime.
float overlayAlpha();

// Adds one frame's step to an angle and wraps it: above 360 loses 360, then
// below 0 gains 360, so exactly 360 stays 360.
float stepCameraAngle(float angle, float step);

// ---- Text pages ------------------------------------------------------------

inline constexpr int pageSlots = 10; // pages in the table; pageCount of them are shown
inline constexpr int linesPerPage = 14;
inline constexpr int lineLength = 31;      // characters per line, blank-padded
inline constexpr float glyphPitch = 20.0f; // overlay units between fanned-out glyphs

// Line i of page p is pageLines[p * linesPerPage + i]: 31 characters and a
// terminating zero. Pages 0-4 are the intro's text, 5-9 filler never shown.
using PageLine = std::array<char, lineLength + 1>;
extern const std::array<PageLine, pageSlots * linesPerPage> pageLines;

struct TextPageState {
    int pageCount = 5;                            // pages in rotation; set again at start-up
    int pageIndex = 0;                            // page being shown
    int typedLine = 0;                            // lines 0 ... typedLine are drawn
    std::array<float, linesPerPage> lineSpread{}; // glyph pitch per line, 0 to 20
    float lineSpacing = 20.0f;                    // vertical distance between lines, 20 down to 0
    double lastStepTime = 0.0;                    // pageTime at the last typewriter step
};
extern TextPageState textPages;

// Lower-left texture coordinate of a character's 20 x 20 cell in fontTexture.
// Characters the font lacks map to (0, -0.5), an empty part of the bitmap.
struct GlyphCell {
    float u, v;
};
GlyphCell glyphCell(unsigned char character);

// Draws lines 0 ... typedLine of the current page. Expects the 640 x 480
// overlay projection, identity modelview, alpha blending on, depth test off.
void drawTextPage();

// At most one typing or folding step (more than 12 ms of pageTime after the
// previous one); changes the page at 10 s of pageTime.
void advanceTypewriter();
