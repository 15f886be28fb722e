// Drawing primitives shared by the controls and the chrome: the layered knob, raised button,
// floating panel, engraved separator, pixel-font text and plain labels.
#pragma once

#include "kit/ui/Canvas.h"

namespace glimmerhorn {

using kit::ui::Canvas;
using kit::ui::Color;

// Angles of the knob track, clockwise on screen: 135° (lower left) through 270° (top) to 405°.
constexpr float kTrackStart = 2.356195f;
constexpr float kTrackTop = 4.712389f;
constexpr float kTrackEnd = 7.068584f;

// Colours of one knob: 0 accent, 1–2 cap, 3–4 cap skirt, 5–6 inner cap, 7 unlit pointer.
struct KnobColours {
    Color slot[8];
};

struct KnobLook {
    float trackRadius;
    float capRadius;
    float value; // 0 to 1, or −1 to 1 when bipolar
    bool bipolar;
    bool show;   // value arc and lit pointer
    bool linked; // wears the link ring
    bool active; // hovered or dragged
    bool dragging;
};

void drawKnob(Canvas& canvas, float cx, float cy, const KnobColours& colours, const KnobLook& look);

void drawButton(Canvas& canvas, float x, float y, float width, float height, bool hovered,
                bool accent);
void drawPanel(Canvas& canvas, float x, float y, float width, float height);
void drawSeparator(Canvas& canvas, float x0, float x1, float y);
// Text in the 5 × 7 pixel font; characters without a glyph leave a gap.
void drawPixelText(Canvas& canvas, float x, float y, float pixel, const char* text, Color colour);

// A line of text in the current font; returns the x where it ends. Letter spacing is set for
// this text only.
float drawLabel(Canvas& canvas, float x, float y, float size, float spacing, Color colour,
                int align, const char* text);
constexpr int kCentred = kit::ui::kAlignCenter | kit::ui::kAlignMiddle;
constexpr int kLeft = kit::ui::kAlignLeft | kit::ui::kAlignMiddle;
constexpr int kRight = kit::ui::kAlignRight | kit::ui::kAlignMiddle;

} // namespace glimmerhorn
