// Drawing of everything that shows a parameter: the knob groups with their marks and texts,
// the links between the pitch knobs, INVERT and the SYNC switches.
#include "ui/GlimmerhornUI.h"
#include "ui/Palette.h"
#include "ui/ValueText.h"
#include "ui/Widgets.h"

#include <algorithm>
#include <cmath>

namespace glimmerhorn {

using kit::ui::LineCap;
using kit::ui::Winding;
using namespace palette;

namespace {

const char* const kVoiceNames[kVoiceCount] = {"MID", "SIDE L", "SIDE R"};
const char* const kLfoTitles[kVoiceCount] = {"LFO  MID", "LFO  SIDE L", "LFO  SIDE R"};

// Only the second colour depends on active; the first is the voice's accent, which is what tells
// the three pitch knobs apart.
KnobColours pitchColours(int voice, bool active)
{
    return {{voiceAccent(voice), active ? Color::rgb(98, 104, 119) : Color::rgb(86, 91, 105),
             Color::rgb(36, 39, 47), Color::rgb(40, 43, 51), Color::rgb(10, 11, 14),
             Color::rgb(47, 51, 61), Color::rgb(66, 70, 82), kTextBright}};
}

KnobColours volumeColours(bool active)
{
    return {{kPeach, active ? Color::rgb(240, 196, 166) : Color::rgb(226, 180, 150),
             Color::rgb(126, 90, 68), Color::rgb(108, 74, 54), Color::rgb(30, 20, 14),
             Color::rgb(166, 122, 96), Color::rgb(208, 160, 130), Color::rgb(255, 240, 228)}};
}

KnobColours lfoColours(bool active)
{
    return {{kSalmon, active ? Color::rgb(204, 150, 116) : Color::rgb(186, 134, 102),
             Color::rgb(92, 60, 43), Color::rgb(84, 54, 38), Color::rgb(22, 14, 10),
             Color::rgb(128, 88, 65), Color::rgb(170, 120, 90), Color::rgb(246, 222, 204)}};
}

// Leaves the line cap as the caller set it; the tick marks rely on a round cap chosen beforehand.
void strokeLine(Canvas& c, float x0, float y0, float x1, float y1, Color colour, float width)
{
    c.beginPath();
    c.moveTo(x0, y0);
    c.lineTo(x1, y1);
    c.strokeColor(colour);
    c.strokeWidth(width);
    c.stroke();
}

// Dashes 4 long every 10 from the segment's start; the last one is cut at its end.
void strokeDashed(Canvas& c, layout::Point from, layout::Point to)
{
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Guards the division below; written as a negation so that a NaN length returns too.
    if (!(length > 0.0f))
        return;
    const float ux = dx / length;
    const float uy = dy / length;
    c.beginPath();
    // A length of 22 gives dashes 0 to 4, 10 to 14 and 20 to 22, gathered in one path and stroked
    // once.
    for (float t = 0.0f; t < length; t += 10.0f) {
        const float e = std::min(t + 4.0f, length);
        c.moveTo(from.x + ux * t, from.y + uy * t);
        c.lineTo(from.x + ux * e, from.y + uy * e);
    }
    c.strokeColor(white(0.13f));
    c.strokeWidth(1.5f);
    c.stroke();
}

// A rounded-rectangle switch body as SYNC and INVERT use it.
void switchBody(Canvas& c, float x, float y, float w, const Color& top, const Color& bottom)
{
    // The shadow is the same shape 1.5 units lower. A radius of half the height of 18 makes the
    // ends semicircles.
    c.beginPath();
    c.roundedRect(x, y + 1.5f, w, 18.0f, 9.0f);
    c.fillColor(black(0.45f));
    c.fill();
    c.beginPath();
    c.roundedRect(x, y, w, 18.0f, 9.0f);
    c.fillPaint(c.linearGradient(0.0f, y, 0.0f, y + 18.0f, top, bottom));
    c.fill();
}

// Shared by SYNC, INVERT and the link buttons, so a change here alters the unlit look of all
// three.
Color unlitTop(bool hovered)
{
    return hovered ? Color::rgb(66, 71, 83) : Color::rgb(54, 58, 68);
}
const Color kUnlitBottom = Color::rgb(28, 30, 37);
const Color kSyncTop = Color::rgb(236, 168, 124);
const Color kSyncBottom = Color::rgb(176, 112, 76);
const Color kDarkLabel = Color::rgb(34, 20, 12);

} // namespace

void GlimmerhornUI::drawControls()
{
    // The active knob is the dragged one, else the hovered one; its linked voices in the same
    // row wear the link ring too.
    const int active = dragKnob_ >= 0 ? dragKnob_ : hoverKnob_;
    // Knobs are numbered row * 3 + voice: knob 5 is row 1, voice 2. With no active knob the row is
    // -1, which matches no row, and the coefficients are zero.
    const int activeRow = active >= 0 ? active / 3 : -1;
    // A nonzero entry marks a voice that moves with the active one. The coefficients are looked up
    // by voice and not by row, so the row is compared separately below.
    const LinkCoefficients g =
        active >= 0 ? linkCoefficients(params_, active % 3) : LinkCoefficients{0, 0, 0};

    for (int l = 0; l < layout::kLinkCount; ++l)
        drawLink(l);
    drawInvertSwitch();
    for (int v = 0; v < kVoiceCount; ++v)
        drawPitchKnob(v, activeRow == kRowPitch && g[v] != 0, active == kRowPitch * 3 + v);
    for (int v = 0; v < kVoiceCount; ++v)
        drawVolumeKnob(v, activeRow == kRowVolume && g[v] != 0, active == kRowVolume * 3 + v);
    // The LFO block receives the raw row and coefficient because it draws knobs of two rows and
    // has to test each.
    for (int v = 0; v < kVoiceCount; ++v)
        drawLfoBlock(v, activeRow, g[v], active);
}

void GlimmerhornUI::drawPitchKnob(int voice, bool linked, bool active)
{
    Canvas& c = canvas();
    const layout::Point centre = layout::kPitchCentre[voice];
    const float cents = params_[param::kPitch + voice];

    // Ticks at −2400, −1200, 0, +1200 and +2400 cents; the centre one longer and brighter.
    c.lineCap(LineCap::Round);
    for (int i = -2; i <= 2; ++i) {
        // The step is 67.5 degrees, so the end ticks stand 135 degrees either side of the top;
        // they have to match the sweep of the knob's track.
        const float a = kTrackTop + static_cast<float>(i) * 1.1780974f;
        const float outer = i == 0 ? 66.0f : 63.0f;
        strokeLine(c, centre.x + 59.0f * std::cos(a), centre.y + 59.0f * std::sin(a),
                   centre.x + outer * std::cos(a), centre.y + outer * std::sin(a),
                   i == 0 ? kTextBright.withAlpha(0.7f) : kTextDim.withAlpha(0.7f),
                   i == 0 ? 2.0f : 1.4f);
    }

    // The factor is 1/2400: 1200 cents gives 0.5 and -2400 gives -1.
    const float value = cents * 0.00041666668f;
    KnobLook look{};
    look.trackRadius = layout::kBigTrackRadius;
    look.capRadius = layout::kBigCapRadius;
    // Hosts may store values beyond the range; the pointer stops at the track's ends.
    look.value = std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
    look.bipolar = true;
    // Tested on the raw cents, not on the clamped value; within 0.05 cents of zero it is false, as
    // it is for NaN.
    look.show = std::fabs(cents) >= 0.05f;
    look.linked = linked;
    look.active = active;
    look.dragging = dragKnob_ == kRowPitch * 3 + voice;
    drawKnob(c, centre.x, centre.y, pitchColours(voice, active), look);

    drawLabel(c, centre.x + 1.0f, centre.y - 78.0f, 11.0f, 2.5f, voiceAccent(voice), kCentred,
              kVoiceNames[voice]);
    const PitchTexts texts = pitchTexts(cents);
    drawLabel(c, centre.x, centre.y + 64.0f, 19.0f, 0.0f,
              texts.semitones.bright ? kTextBright : kTextDim, kCentred, texts.semitones.text);
    drawLabel(c, centre.x, centre.y + 83.0f, 11.0f, 0.0f,
              texts.cents.bright ? kTextBright.withAlpha(0.85f) : kTextDim, kCentred,
              texts.cents.text);
}

void GlimmerhornUI::drawVolumeKnob(int voice, bool linked, bool active)
{
    Canvas& c = canvas();
    const layout::Point centre = layout::kVolumeCentre[voice];
    const float volume = params_[param::kVolume + voice];

    // The 0 dB mark, just outside the track.
    c.lineCap(LineCap::Round);
    // These offsets run from radius 40 to radius 45 at about 20 degrees above the horizontal, on
    // the right. They are fixed numbers, so a change to how knobPosition() maps volume needs new
    // ones.
    strokeLine(c, centre.x + 37.602802f, centre.y - 13.63926f, centre.x + 42.30315f,
               centre.y - 15.344168f, kTextBright.withAlpha(0.65f), 1.6f);

    KnobLook look{};
    look.trackRadius = layout::kSmallTrackRadius;
    look.capRadius = layout::kSmallCapRadius;
    look.value = knobPosition(params_, kRowVolume, voice);
    look.bipolar = false;
    look.show = volume > -59.95f;
    look.linked = linked;
    look.active = active;
    look.dragging = dragKnob_ == kRowVolume * 3 + voice;
    drawKnob(c, centre.x, centre.y, volumeColours(active), look);

    drawLabel(c, centre.x + 0.5f, centre.y - 52.0f, 9.0f, 1.5f, kPeach.withAlpha(0.8f), kCentred,
              "VOL");
    const ValueText text = volumeText(volume);
    drawLabel(c, centre.x, centre.y + 52.0f, 13.0f, 0.0f, text.bright ? kTextBright : kTextDim,
              kCentred, text.text);
}

// coefficient is this voice's entry in the active knob's link coefficients, and activeRow is -1
// when no knob is active. One running flag steers the title, the RATE knob and both value texts,
// so they change together.
void GlimmerhornUI::drawLfoBlock(int voice, int activeRow, int coefficient, int activeKnob)
{
    Canvas& c = canvas();
    const float x = layout::kLfoBlockX[voice];
    const bool sync = isOn(params_[param::kLfoSync + voice]);
    const float amount = params_[param::kLfoAmount + voice];
    const float rate = params_[param::kLfoRate + voice];
    const bool running = lfoRunning(amount, rate, sync);

    drawLabel(c, x + 1.0f, 464.0f, 10.5f, 2.0f,
              voiceAccent(voice).withAlpha(running ? 1.0f : 0.75f), kCentred, kLfoTitles[voice]);

    // The two knobs share this code and stand at equal distances either side of the block's centre
    // x.
    for (const int row : {kRowLfoRate, kRowLfoAmount}) {
        const int knob = row * 3 + voice;
        const float kx =
            x + (row == kRowLfoRate ? -layout::kLfoKnobOffset : layout::kLfoKnobOffset);
        const bool active = activeKnob == knob;
        KnobLook look{};
        look.trackRadius = layout::kSmallTrackRadius;
        look.capRadius = layout::kSmallCapRadius;
        look.value = knobPosition(params_, row, voice);
        look.bipolar = false;
        // RATE follows the LFO's running state, while AMOUNT looks at its own position and may
        // show while the LFO is not running.
        look.show = row == kRowLfoRate ? running : look.value > 0.0f;
        // Linked voices light up only in the row being used: hovering RATE does not ring the
        // AMOUNT knobs.
        look.linked = activeRow == row && coefficient != 0;
        look.active = active;
        look.dragging = dragKnob_ == knob;
        drawKnob(c, kx, layout::kLfoKnobY, lfoColours(active), look);

        drawLabel(c, kx + 0.5f, 482.0f, 9.0f, 1.5f, kCopper, kCentred,
                  row == kRowLfoRate ? "RATE" : "AMOUNT");
        const ValueText text =
            row == kRowLfoRate
                ? lfoRateText(rate, params_[param::kLfoDivision + voice], sync, running)
                : lfoAmountText(amount, running);
        drawLabel(c, kx, 582.0f, 13.0f, 0.0f, text.bright ? kTextBright : kTextDim, kCentred,
                  text.text);
    }

    // SYNC switch.
    const bool hovered = hoverSync_ == voice;
    // When on, hovering changes only the rim, because unlitTop() is used for the off state alone.
    switchBody(c, x - 73.0f, 599.0f, 54.0f, sync ? kSyncTop : unlitTop(hovered),
               sync ? kSyncBottom : kUnlitBottom);
    c.beginPath();
    c.roundedRect(x - 72.5f, 599.5f, 53.0f, 17.0f, 8.5f);
    c.strokeColor(sync ? white(hovered ? 0.55f : 0.3f) : kCopper.withAlpha(hovered ? 0.8f : 0.45f));
    c.strokeWidth(1.0f);
    c.stroke();
    drawLabel(c, x - 45.5f, 608.5f, 9.5f, 1.5f,
              sync      ? kDarkLabel
              : hovered ? kTextBright
                        : kTextDim,
              kCentred, "SYNC");
}

// Draws a link in one of three states: on, indirect or off. Indirect means that this link is off
// but the voices still move together, for example A and B through a third voice linked to both. On
// gives bright solid lines and a coloured button, indirect gives faint solid lines and a coloured
// rim on an unlit button, and off gives dashes.
void GlimmerhornUI::drawLink(int link)
{
    Canvas& c = canvas();
    const layout::Link& l = layout::kLinks[link];
    const layout::Point a = layout::kPitchCentre[l.voiceA];
    const layout::Point b = layout::kPitchCentre[l.voiceB];
    const bool on = isOn(params_[l.parameter]);
    // Voice B follows voice A through the other two links.
    const bool indirect = !on && linkCoefficients(params_, l.voiceA)[l.voiceB] != 0;
    const Color accentA = voiceAccent(l.voiceA);
    const Color accentB = voiceAccent(l.voiceB);
    const bool hovered = hoverLink_ == link;

    // (ux, uy) is the unit vector from A to B, which requires two different centres; along() uses
    // it to step from a point towards B, or towards A for a negative t.
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    const float ux = dx / length;
    const float uy = dy / length;
    const layout::Point m = layout::linkCentre(link);
    auto along = [&](layout::Point p, float t) {
        return layout::Point{p.x + ux * t, p.y + uy * t};
    };

    // Connection lines from each knob's edge to the button, solid when the voices move together.
    c.lineCap(LineCap::Round);
    const layout::Point segments[2][2] = {{along(a, 75.0f), along(m, -22.0f)},
                                          {along(m, 22.0f), along(b, -75.0f)}};
    // The lines begin 75 units from a knob's centre, beyond its longest tick at 66, and stop 22
    // from the button's centre, outside its radius of 15.
    for (const auto& s : segments) {
        if (on || indirect) {
            const float alpha = on ? 1.0f : 0.4f;
            c.beginPath();
            c.moveTo(s[0].x, s[0].y);
            c.lineTo(s[1].x, s[1].y);
            // The gradient spans centre to centre, not the segment, so the colour carries on from
            // one half to the other behind the button.
            c.strokePaint(c.linearGradient(a.x, a.y, b.x, b.y, accentA.withAlpha(alpha),
                                           accentB.withAlpha(alpha)));
            c.strokeWidth(on ? 2.5f : 1.5f);
            c.stroke();
        } else {
            strokeDashed(c, s[0], s[1]);
        }
    }

    // Button: shadow, body, sheen, rim.
    c.beginPath();
    c.circle(m.x, m.y + 3.0f, 20.0f);
    c.fillPaint(c.radialGradient(m.x, m.y + 3.0f, 12.0f, 20.0f, black(0.55f), black(0.0f)));
    c.fill();

    // These points lie on the button's edge in the link's direction, so the side facing A takes
    // A's colour.
    const layout::Point g0 = along(m, -15.0f);
    const layout::Point g1 = along(m, 15.0f);
    c.beginPath();
    c.circle(m.x, m.y, 15.0f);
    if (on)
        c.fillPaint(c.linearGradient(g0.x, g0.y, g1.x, g1.y, accentA, accentB));
    else
        c.fillPaint(
            c.linearGradient(m.x, m.y - 15.0f, m.x, m.y + 15.0f, unlitTop(hovered), kUnlitBottom));
    c.fill();

    c.beginPath();
    // From 200 to 340 degrees, with y pointing down, which is the upper part of the circle.
    c.arc(m.x, m.y, 14.0f, 3.490659f, 5.93412f, Winding::Clockwise);
    c.strokeColor(white(on ? 0.45f : 0.16f));
    c.strokeWidth(1.0f);
    c.stroke();

    c.beginPath();
    c.circle(m.x, m.y, 15.0f);
    if (indirect)
        c.strokePaint(c.linearGradient(g0.x, g0.y, g1.x, g1.y, accentA.withAlpha(0.6f),
                                       accentB.withAlpha(0.6f)));
    else
        c.strokeColor(white(on ? (hovered ? 0.4f : 0.18f) : (hovered ? 0.55f : 0.25f)));
    c.strokeWidth(1.2f);
    c.stroke();

    // Chain icon: two links, overlapping when on.
    const float o = on ? 3.2f : 5.6f;
    // With o = 3.2 the two 10-wide links overlap by 3.6 units; with 5.6 they stand 1.2 apart, like
    // an opened chain.
    c.beginPath();
    c.roundedRect(m.x - 5.0f - o, m.y - 3.5f, 10.0f, 7.0f, 3.5f);
    c.roundedRect(m.x - 5.0f + o, m.y - 3.5f, 10.0f, 7.0f, 3.5f);
    c.strokeColor(on ? Color::rgb(18, 20, 24) : hovered ? kTextBright : kTextDim);
    c.strokeWidth(1.8f);
    c.stroke();
}

// The switch lights up only when the inversion and the L-R link are both on; an inversion on its
// own affects just the rim.
void GlimmerhornUI::drawInvertSwitch()
{
    Canvas& c = canvas();
    const bool inverted = isOn(params_[param::kInvertSideLR]);
    const bool lit = isOn(params_[param::kLinkSideLR]) && inverted;
    const bool hovered = hoverInvert_;

    switchBody(c, 347.0f, 365.0f, 66.0f, lit ? Color::rgb(92, 232, 214) : unlitTop(hovered),
               lit ? Color::rgb(40, 168, 154) : kUnlitBottom);

    // An inversion set while the L-R link is off shows as a teal rim on the unlit switch.
    c.beginPath();
    c.roundedRect(347.5f, 365.5f, 65.0f, 17.0f, 8.5f);
    // Tested in this order because lit implies inverted.
    if (lit)
        c.strokeColor(white(hovered ? 0.6f : 0.3f));
    else if (inverted)
        c.strokeColor(kTeal.withAlpha(0.7f));
    else
        c.strokeColor(white(hovered ? 0.55f : 0.3f));
    c.strokeWidth(1.0f);
    c.stroke();

    const Color icon = lit ? Color::rgb(14, 30, 28) : hovered ? kTextBright : kTextDim;
    // One arrow points up and one down; the four moveTo() calls keep their separate strokes in a
    // single path.
    c.beginPath();
    c.moveTo(356, 378);
    c.lineTo(356, 370);
    c.moveTo(353.5f, 372.5f);
    c.lineTo(356, 370);
    c.lineTo(358.5f, 372.5f);
    c.moveTo(362, 370);
    c.lineTo(362, 378);
    c.moveTo(359.5f, 375.5f);
    c.lineTo(362, 378);
    c.lineTo(364.5f, 375.5f);
    c.strokeColor(icon);
    c.strokeWidth(1.4f);
    c.lineCap(LineCap::Round);
    c.stroke();

    drawLabel(c, 368.0f, 374.5f, 8.5f, 1.5f, icon, kLeft, "INVERT");
}

} // namespace glimmerhorn
