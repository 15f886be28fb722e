// The editor's fixed surroundings: background, panel, header with logo, title and preset bar,
// separators, help line, resize corner and the credits panel.
#include "ui/GlimmerhornUI.h"
#include "ui/Palette.h"
#include "ui/Widgets.h"

namespace glimmerhorn {

using kit::ui::LineCap;
using namespace palette;

namespace {

constexpr const char* kHelpLine =
    "SHIFT  fine      CTRL  semitones      DOUBLE-CLICK  reset      WHEEL  step";
constexpr const char* kCreditLine = "Glimmerhorn by the Quorvane team";
constexpr const char* kContactLine = "hello@quorvane.example";

} // namespace

// Paints back to front, and the background covers the whole area, so this has to run before the
// controls, the grip and the credits panel are drawn.
void GlimmerhornUI::drawChrome()
{
    Canvas& c = canvas();

    // Background far beyond the layout, so margins of a window of any aspect are ours.
    c.beginPath();
    // Reaches 2000 units past a 760 by 672 layout on all four sides.
    c.rect(-2000.0f, -2000.0f, 4760.0f, 4672.0f);
    c.fillColor(kBackground);
    c.fill();

    // Main panel: shadow, face, rim fading downwards.
    c.beginPath();
    c.roundedRect(8, 10, 744, 656, 10);
    c.fillColor(black(0.6f));
    c.fill();
    c.beginPath();
    c.roundedRect(8, 8, 744, 655, 10);
    c.fillPaint(c.linearGradient(0, 8, 0, 664, Color::rgb(34, 37, 45), Color::rgb(20, 21, 26)));
    c.fill();
    c.beginPath();
    // A stroke is centred on its path, so the half-unit inset keeps the 1-wide rim within the
    // face's edge.
    c.roundedRect(8.5f, 8.5f, 743, 654, 9.5f);
    // The rim is brightest at the top and reaches its faintest 60 units further down.
    c.strokePaint(c.linearGradient(0, 8, 0, 68, white(0.16f), white(0.03f)));
    c.strokeWidth(1.0f);
    c.stroke();

    // Logo badge, lit while hovered or while it holds the credits open.
    const bool logoLit = hoverLogo_ || creditsOpen_;
    c.beginPath();
    // Sits one unit lower than the badge drawn next, leaving a thin light edge below it.
    c.roundedRect(26, 22, 124, 24, 4);
    c.fillColor(white(0.07f));
    c.fill();
    c.beginPath();
    c.roundedRect(26, 21, 124, 24, 4);
    c.fillPaint(c.linearGradient(0, 21, 0, 45,
                                 logoLit ? Color::rgb(54, 45, 132) : Color::rgb(44, 36, 112),
                                 logoLit ? Color::rgb(72, 61, 164) : Color::rgb(60, 50, 142)));
    c.fill();
    c.beginPath();
    c.roundedRect(26.5f, 21.5f, 123, 23, 3.5f);
    c.strokeColor(Color::rgb(134, 122, 222, logoLit ? 1.0f : 0.75f));
    c.strokeWidth(1.0f);
    c.stroke();
    drawPixelText(c, 35, 26, 2, "Quorvane", kLavender);
    drawPixelText(c, 131, 26, 2, "_", kLavender.withAlpha(0.85f));

    // Title: each part starts a fixed distance after the previous one ends.
    const float e1 = drawLabel(c, 166, 33.5f, 15, 4, kTextBright, kLeft, "GLIMMER");
    const float e2 = drawLabel(c, e1 + 4, 33.5f, 15, 4, kTeal, kLeft, "HORN");
    drawLabel(c, e2 + 6, 35, 11, 1, kTextDim, kLeft, "v1");

    // Preset name box.
    const bool boxLit = hoverPresetBar_ == 1 || listOpen_;
    c.beginPath();
    c.roundedRect(456, 22, 190, 23, 5);
    c.fillColor(Color::rgb(8, 9, 11));
    c.fill();
    c.beginPath();
    c.roundedRect(456.5f, 23, 189, 22, 4.5f);
    c.strokeColor(white(boxLit ? 0.3f : 0.12f));
    c.strokeWidth(1.0f);
    c.stroke();
    // An empty name shows as Init; after a modification it reads Init *.
    std::string name = currentPresetName_.empty() ? "Init" : currentPresetName_;
    if (presetModified_)
        name += " *";
    // Clips the name at x = 622, before the arrow that starts at 627; restore() lifts the clip for
    // what follows.
    c.save();
    c.intersectScissor(462, 22, 160, 23);
    drawLabel(c, 466, 34, 11.5f, 0, kTextBright.withAlpha(boxLit ? 1.0f : 0.88f), kLeft,
              name.c_str());
    c.restore();
    c.beginPath();
    c.moveTo(627, 31.5f);
    c.lineTo(631, 36);
    c.lineTo(635, 31.5f);
    c.strokeColor(boxLit ? kTextBright : kTextDim);
    c.strokeWidth(1.6f);
    c.lineCap(LineCap::Round);
    c.stroke();

    // hoverPresetBar_ is 1 over the name box and 2 over the SAVE button, so at most one of them is
    // lit by hovering.
    const bool saveHovered = hoverPresetBar_ == 2;
    drawButton(c, 654, 22, 80, 23, saveHovered, false);
    drawLabel(c, 695, 34, 10, 2, kTextBright.withAlpha(saveHovered ? 1.0f : 0.8f), kCentred,
              "SAVE");

    drawSeparator(c, 26, 734, 57);
    drawSeparator(c, 26, 734, 440);

    drawLabel(c, 380, 647, 10, 1, kTextDim.withAlpha(0.8f), kCentred, kHelpLine);
}

// Draws three parallel diagonals, each 4.5 units larger both ways than the one before; the last
// runs from (732, 656) to (745, 643). resizing_ keeps them lit while the pointer is off the grip.
void GlimmerhornUI::drawResizeGrip()
{
    Canvas& c = canvas();
    c.lineCap(LineCap::Round);
    for (int i = 0; i < 3; ++i) {
        const float step = 4.5f * static_cast<float>(i);
        c.beginPath();
        c.moveTo(741 - step, 656);
        c.lineTo(745, 652 - step);
        c.strokeColor(white(hoverGrip_ || resizing_ ? 0.55f : 0.22f));
        c.strokeWidth(1.3f);
        c.stroke();
    }
}

// Does not test creditsOpen_, so the caller decides when it shows. It lies across the separator at
// y = 57 and must therefore be drawn after drawChrome().
void GlimmerhornUI::drawCreditsPanel()
{
    Canvas& c = canvas();
    drawPanel(c, 26, 52, 232, 52);
    drawLabel(c, 40, 70, 13, 0, kTextBright, kLeft, kCreditLine);
    drawLabel(c, 40, 88, 11.5f, 0, kLavender, kLeft, kContactLine);
}

} // namespace glimmerhorn
