/*
 * Draws the editor's controls and decorations straight onto a Canvas, keeping no state of its own
 * between calls. Shapes are built from back to front: shadows first, then gradient bodies, then
 * thin highlights, so the order of the blocks is part of the look. Most steps begin a new path,
 * set a paint and then fill or stroke it. The knob takes its proportions from the track radius,
 * with lower limits that keep small knobs legible. Colours, widths and text settings are left on
 * the canvas afterwards, except letter spacing, which drawLabel returns to zero.
 */
#include "ui/Widgets.h"

#include "ui/Palette.h"

#include <algorithm>
#include <cmath>

namespace glimmerhorn {

using kit::ui::LineCap;
using kit::ui::Winding;
using palette::black;
using palette::white;

namespace {

// The sweep runs clockwise from `from` to `to`, so callers pass the smaller angle first; swapped
// ends would ask for the other way round the circle.
void strokeArc(Canvas& canvas, float cx, float cy, float radius, float from, float to, Color colour,
               float width)
{
    canvas.beginPath();
    canvas.arc(cx, cy, radius, from, to, Winding::Clockwise);
    canvas.strokeColor(colour);
    canvas.strokeWidth(width);
    canvas.stroke();
}

void strokeSegment(Canvas& canvas, float x0, float y0, float x1, float y1, Color colour,
                   float width)
{
    canvas.beginPath();
    canvas.moveTo(x0, y0);
    canvas.lineTo(x1, y1);
    canvas.strokeColor(colour);
    canvas.strokeWidth(width);
    canvas.stroke();
}

// Keeps 45% of each component and adds 55% of full scale, so 0.2 becomes 0.64. Alpha is treated
// the same way, which makes a translucent colour more opaque as well as paler.
Color mixWithWhite(Color c)
{
    return {0.45f * c.r + 0.55f, 0.45f * c.g + 0.55f, 0.45f * c.b + 0.55f, 0.45f * c.a + 0.55f};
}

// One 5 × 7 glyph: the character, then seven rows from the top, bit 0x10 the left column.
struct Glyph {
    char character;
    unsigned char rows[7];
};

// Characters are matched exactly, so upper and lower case are separate entries. drawPixelText
// walks the whole array, and a new character needs only a new entry here.
constexpr Glyph kGlyphs[] = {
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'u', {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D}},
    {'o', {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E}},
    {'r', {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10}},
    {'v', {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'a', {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}},
    {'n', {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}},
    {'e', {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E}},
    {'_', {0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F}},
};

} // namespace

void drawKnob(Canvas& canvas, float cx, float cy, const KnobColours& colours, const KnobLook& look)
{
    const float R = look.trackRadius;
    const float r = look.capRadius;
    // Size relative to a track radius of 52, at which the fractions of R below come to whole
    // units: groove 5, shadow offset 7, skirt 3. At R = 26 the groove would be 2.5, so its minimum
    // of 2.6 takes over. Knobs count as big from a radius of about 41.6.
    const float d = R / 52.0f;
    const float m0 = std::max(0.6f, d);
    const float m1 = std::max(2.6f, R * 0.09615385f);
    const bool big = d >= 0.8f;
    const Color accent = colours.slot[0];

    // Rounds the ends of the track, the value arc and the pointer, which are all stroked below.
    canvas.lineCap(LineCap::Round);

    // Track: shadow, a faint sheen one unit lower, then the groove itself.
    strokeArc(canvas, cx, cy, R, kTrackStart, kTrackEnd, Color::rgb(8, 9, 11), 3.0f * m0 + m1);
    strokeArc(canvas, cx, cy + 1.0f, R, kTrackStart, kTrackEnd, white(0.05f), 3.0f * m0 + m1);
    strokeArc(canvas, cx, cy, R, kTrackStart, kTrackEnd,
              look.linked ? Color::rgb(58, 63, 74) : Color::rgb(40, 44, 52), m1);

    // A bipolar knob's centre value points straight up.
    const float angle =
        look.bipolar ? kTrackTop + 2.356195f * look.value : kTrackStart + 4.712389f * look.value;

    // A one-sided knob at or near zero gets no arc, as round caps would leave a dot at the start
    // of the track.
    if (look.show && (look.value > 0.002f || look.bipolar)) {
        float from = kTrackStart;
        float to = angle;
        // The arc grows from the top to either side. Below zero the ends trade places to keep the
        // sweep clockwise: at -0.5 it runs from about 3.53 up to 4.71.
        if (look.bipolar) {
            from = look.value >= 0.0f ? kTrackTop : angle;
            to = look.value >= 0.0f ? angle : kTrackTop;
        }
        // The wide, faint glow goes down first so that the solid arc lies on top of it.
        strokeArc(canvas, cx, cy, R, from, to, accent.withAlpha(0.16f),
                  6.0f * std::max(0.5f, d) + m1);
        strokeArc(canvas, cx, cy, R, from, to, accent, m1);
    }

    // Drop shadow under the cap.
    const float shadowY = std::max(3.0f, 0.13461539f * R);
    const float shadowR = std::max(7.0f, 0.30769232f * R) + r;
    canvas.beginPath();
    canvas.circle(cx, cy + shadowY, shadowR + 2.0f);
    // The shadow has faded out at shadowR, and the disc reaches 2 units further, so no hard rim
    // shows.
    canvas.fillPaint(
        canvas.radialGradient(cx, cy + shadowY, 0.8f * r, shadowR, black(0.62f), black(0.0f)));
    canvas.fill();

    // Skirt, cap, sheen on the cap's upper edge.
    const float skirt = std::max(1.6f, 0.05769231f * R);
    // Set lower than the cap and half a unit wider; the cap painted next hides all but a crescent
    // along the bottom.
    canvas.beginPath();
    canvas.circle(cx, cy + skirt, r + 0.5f);
    canvas.fillPaint(
        canvas.linearGradient(cx, cy - r, cx, cy + r + skirt, colours.slot[3], colours.slot[4]));
    canvas.fill();

    canvas.beginPath();
    canvas.circle(cx, cy, r);
    canvas.fillPaint(
        canvas.linearGradient(cx, cy - r, cx, cy + r, colours.slot[1], colours.slot[2]));
    canvas.fill();

    canvas.beginPath();
    canvas.circle(cx, cy, r - 0.75f);
    // The white fades to nothing just below the centre, so the full circle shows as a highlight on
    // the upper edge only.
    canvas.strokePaint(
        canvas.linearGradient(cx, cy - r, cx, cy + 0.1f * r, white(0.42f), white(0.0f)));
    canvas.strokeWidth(big ? 1.5f : 1.2f);
    canvas.stroke();

    // Inner cap with its engraved rim.
    const float n = r - std::max(2.4f, 0.13461539f * R);
    canvas.beginPath();
    canvas.circle(cx, cy, n);
    canvas.fillPaint(
        canvas.linearGradient(cx, cy - n, cx, cy + n, colours.slot[5], colours.slot[6]));
    canvas.fill();
    // Strokes the circle just filled, since no new path was begun. Dark at the top and light at
    // the bottom, it makes the inner cap look sunken.
    canvas.strokePaint(canvas.linearGradient(cx, cy - n, cx, cy + n, black(0.5f), white(0.1f)));
    canvas.strokeWidth(big ? 1.2f : 1.0f);
    canvas.stroke();

    if (look.linked) {
        canvas.beginPath();
        canvas.circle(cx, cy, r + 1.5f);
        canvas.strokeColor(accent.withAlpha(look.active ? 0.85f : 0.5f));
        canvas.strokeWidth(big ? 1.4f : 1.2f);
        canvas.stroke();
    }

    // Pointer.
    const float p0 = big ? n - 15.0f : 0.35f * n;
    const float p1 = n - std::max(1.4f, 0.05769231f * R);
    const float ca = std::cos(angle);
    const float sa = std::sin(angle);
    const Color lit = look.show ? accent : colours.slot[7];
    // Small knobs keep the unlit pointer colour even when their value is shown; for them `lit`
    // tints only the drag glow and marker.
    const Color segment = big ? lit : colours.slot[7];
    const float width = big ? 3.0f : 2.4f;
    const float x0 = cx + p0 * ca, y0 = cy + p0 * sa;
    const float x1 = cx + p1 * ca, y1 = cy + p1 * sa;
    if (look.dragging) {
        strokeSegment(canvas, x0, y0, x1, y1, lit.withAlpha(0.3f),
                      5.0f * std::max(d, 0.5f) + width);
        strokeSegment(canvas, x0, y0, x1, y1, mixWithWhite(segment), width);
    } else {
        strokeSegment(canvas, x0, y0, x1, y1, segment, width);
    }

    // While dragging, a glowing marker rides the track at the value.
    if (look.dragging) {
        // Placed at the track radius on the pointer's angle, so it sits at the end of the value
        // arc. The three discs go from largest to smallest to leave the white core on top.
        const float px = cx + R * ca;
        const float py = cy + R * sa;
        canvas.beginPath();
        canvas.circle(px, py, 22.0f * m0);
        canvas.fillPaint(canvas.radialGradient(px, py, 1.0f, 22.0f * m0, lit.withAlpha(0.55f),
                                               lit.withAlpha(0.0f)));
        canvas.fill();
        canvas.beginPath();
        canvas.circle(px, py, 9.0f * m0);
        canvas.fillPaint(canvas.radialGradient(px, py, 1.0f, 9.0f * m0, white(0.85f), white(0.0f)));
        canvas.fill();
        canvas.beginPath();
        canvas.circle(px, py, 2.6f * m0);
        canvas.fillColor(white(1.0f));
        canvas.fill();
    }
}

void drawButton(Canvas& canvas, float x, float y, float width, float height, bool hovered,
                bool accent)
{
    canvas.beginPath();
    canvas.roundedRect(x, y + 1.5f, width, height, 5.0f);
    canvas.fillColor(black(0.45f));
    canvas.fill();

    // Accent wins over hover in the fill, so hovering an accent button brightens only its outline.
    const Color top = accent    ? Color::rgb(236, 168, 124)
                      : hovered ? Color::rgb(66, 71, 83)
                                : Color::rgb(54, 58, 68);
    const Color bottom = accent ? Color::rgb(176, 112, 76) : Color::rgb(28, 30, 37);
    canvas.beginPath();
    canvas.roundedRect(x, y, width, height, 5.0f);
    canvas.fillPaint(canvas.linearGradient(0.0f, y, 0.0f, y + height, top, bottom));
    canvas.fill();

    canvas.beginPath();
    // The half-unit inset keeps the one-unit outline wholly within the button, and the corner
    // radius shrinks by the same half to stay parallel.
    canvas.roundedRect(x + 0.5f, y + 0.5f, width - 1.0f, height - 1.0f, 4.5f);
    canvas.strokeColor(white(hovered ? 0.32f : 0.14f));
    canvas.strokeWidth(1.0f);
    canvas.stroke();
}

void drawPanel(Canvas& canvas, float x, float y, float width, float height)
{
    canvas.beginPath();
    // Room for the shadow: 6 units at each side, 2 above and 12 below, as the gradient box is
    // shifted 4 down.
    canvas.roundedRect(x - 6.0f, y - 2.0f, width + 12.0f, height + 14.0f, 10.0f);
    canvas.fillPaint(
        canvas.boxGradient(x, y + 4.0f, width, height, 8.0f, 14.0f, black(0.6f), black(0.0f)));
    canvas.fill();

    canvas.beginPath();
    canvas.roundedRect(x, y, width, height, 6.0f);
    canvas.fillPaint(canvas.linearGradient(0.0f, y, 0.0f, y + height, Color::rgb(44, 47, 57),
                                           Color::rgb(30, 32, 39)));
    canvas.fill();

    canvas.beginPath();
    canvas.roundedRect(x + 0.5f, y + 0.5f, width - 1.0f, height - 1.0f, 5.5f);
    canvas.strokeColor(white(0.16f));
    canvas.strokeWidth(1.0f);
    canvas.stroke();
}

void drawSeparator(Canvas& canvas, float x0, float x1, float y)
{
    strokeSegment(canvas, x0, y, x1, y, black(0.55f), 1.0f);
    strokeSegment(canvas, x0, y + 1.0f, x1, y + 1.0f, white(0.06f), 1.0f);
}

// All squares of the text are gathered into one path and filled once at the end, so the text has a
// single colour.
void drawPixelText(Canvas& canvas, float x, float y, float pixel, const char* text, Color colour)
{
    canvas.beginPath();
    for (const char* c = text; *c != '\0'; ++c) {
        for (const Glyph& glyph : kGlyphs) {
            if (glyph.character != *c)
                continue;
            for (int row = 0; row < 7; ++row)
                for (int column = 0; column < 5; ++column)
                    if ((glyph.rows[row] & (0x10 >> column)) != 0)
                        // A quarter unit of overlap hides seams between neighbouring pixels.
                        canvas.rect(x + static_cast<float>(column) * pixel,
                                    y + static_cast<float>(row) * pixel, pixel + 0.25f,
                                    pixel + 0.25f);
        }
        // Five columns and one blank. This runs for characters without a glyph too, which is what
        // leaves their gap: with a pixel of 2, each character advances 12 units.
        x += 6.0f * pixel;
    }
    canvas.fillColor(colour);
    canvas.fill();
}

float drawLabel(Canvas& canvas, float x, float y, float size, float spacing, Color colour,
                int align, const char* text)
{
    // The font face isn't set here, so the caller must have chosen one already. Size, spacing and
    // alignment have to be in place before the text call, which uses them to lay out the line and
    // find its end.
    canvas.fontSize(size);
    canvas.textLetterSpacing(spacing);
    canvas.textAlign(align);
    canvas.fillColor(colour);
    const float end = canvas.text(x, y, text);
    // Letter spacing stays on the canvas and would spread into text drawn later by other code.
    if (spacing != 0.0f)
        canvas.textLetterSpacing(0.0f);
    return end;
}

} // namespace glimmerhorn
