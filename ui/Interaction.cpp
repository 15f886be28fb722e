// Pointer and wheel input: hit checks, knob drags with their modifiers, double-click reset,
// wheel steps, the link, INVERT and SYNC switches, the resize corner, hover, and the host
// gestures around every change.
#include "ui/GlimmerhornUI.h"

#include <algorithm>
#include <cmath>

namespace glimmerhorn {

using kit::ui::kModifierControl;
using kit::ui::kModifierShift;

namespace {

// The comparison includes this value, so presses exactly 400 ms apart are two single clicks.
constexpr int64_t kDoubleClickNanoseconds = 399'999'999;

constexpr float kPitchDragSpeed = 6.0f; // cents per layout unit
constexpr float kPitchDragSpeedFine = 0.2f;
constexpr float kPositionDragSpeed = 0.005f; // 200 units for the whole range
constexpr float kPositionDragSpeedFine = 0.0005f;
constexpr float kPitchLimit = 2400.0f;

// Positions a double-click resets to: 1 Hz, the quarter note, no depth, 0 dB.
constexpr float kDefaultFreeRatePosition = 0.29240177f; // cbrt(0.025)
// Halfway is the seventh of thirteen divisions, as wheelStep moves by 1/12 per notch: 6 / 12 =
// 0.5, matching the 6 in the Init preset.
constexpr float kDefaultDivisionPosition = 0.5f;
constexpr float kDefaultVolumePosition = 0.7594936f;

// Returns the change in knob position, on a scale of 0 to 1, for one wheel notch. A synced rate
// knob moves by one whole division and ignores Shift; an unsynced one falls through to the general
// step. For volume, 0.1 dB is 1/790 of the range.
float wheelStep(const ParameterValues& params, int row, int voice, bool shift)
{
    switch (row) {
    case kRowVolume:
        return shift ? 0.001265823f : 0.006329114f; // 0.1 dB, 0.5 dB
    case kRowLfoRate:
        if (isOn(params[param::kLfoSync + voice]))
            return 0.083333336f; // one division
        [[fallthrough]];
    default:
        return shift ? 0.002f : 0.01f;
    }
}

} // namespace

// ---- Gestures ---------------------------------------------------------------------------

void GlimmerhornUI::setParameterFromEditor(uint32_t index, float value)
{
    // NaN compares unequal, so a NaN from the host is replaced.
    if (value == params_[index])
        return;
    params_[index] = value;
    editParameter(index, true);
    setParameterValue(index, value);
    editParameter(index, false);
    presetModified_ = true;
}

// Works like setParameterFromEditor but opens no gesture, because the knob group around it already
// holds one; call it only between beginKnobGroup and endKnobGroup.
void GlimmerhornUI::storeFromEditor(uint32_t index, float value)
{
    if (value == params_[index])
        return;
    params_[index] = value;
    setParameterValue(index, value);
    presetModified_ = true;
}

// Knob numbers run row by row with three voices each, so knob 7 is row 2, voice 1. A zero
// coefficient means the voice is not in the group. The opened indices are kept for endKnobGroup
// rather than worked out again there.
void GlimmerhornUI::beginKnobGroup(int knob)
{
    const int row = knob / 3;
    const LinkCoefficients c = linkCoefficients(params_, knob % 3);
    openGestureCount_ = 0;
    for (int u = 0; u < kVoiceCount; ++u) {
        if (c[u] == 0)
            continue;
        const uint32_t index = knobParameter(params_, row, u);
        openGestures_[openGestureCount_++] = index;
        editParameter(index, true);
    }
}

// Closes what beginKnobGroup opened, even if the host changed a link or a sync switch since:
// a gesture left open would keep the host's automation latched.
void GlimmerhornUI::endKnobGroup()
{
    for (int i = 0; i < openGestureCount_; ++i)
        editParameter(openGestures_[i], false);
    openGestureCount_ = 0;
}

// start holds the cents of all three voices before the change, and each call works from it, so
// repeated calls during a drag build up no rounding error. An inverted voice moves by minus delta,
// which swaps its bounds. With a start of 0, a target of 2000 and a linked voice at 1000, delta
// shrinks to 1400 and they end at 1400 and 2400; if the link is inverted, delta stays 2000 and the
// other voice ends at -1000.
void GlimmerhornUI::applyPitchGroup(int voice, float target, const float (&start)[kVoiceCount])
{
    const LinkCoefficients c = linkCoefficients(params_, voice);
    float delta = target - start[voice];
    // The whole group stops as soon as one member would leave the range.
    for (int u = 0; u < kVoiceCount; ++u) {
        if (c[u] > 0)
            delta = std::max(-kPitchLimit - start[u], std::min(kPitchLimit - start[u], delta));
        else if (c[u] < 0)
            delta = std::max(start[u] - kPitchLimit, std::min(start[u] + kPitchLimit, delta));
    }
    for (int u = 0; u < kVoiceCount; ++u)
        if (c[u] != 0)
            storeFromEditor(param::kPitch + u, start[u] + static_cast<float>(c[u]) * delta);
    repaint();
}

// Here start and target are knob positions from 0 to 1. The tightest member limits the shift:
// going from 0.5 to 0.9 with a partner at 0.8, delta is cut from 0.4 to 0.2, giving 0.7 and 1.0.
// Each position is then converted for its own voice, since synced and unsynced rates are separate
// parameters.
void GlimmerhornUI::applyNormalizedGroup(int row, int voice, float target,
                                         const float (&start)[kVoiceCount])
{
    const LinkCoefficients c = linkCoefficients(params_, voice);
    float delta = target - start[voice];
    // Positions move by the same amount, inverted or not.
    for (int u = 0; u < kVoiceCount; ++u)
        if (c[u] != 0)
            delta = std::max(-start[u], std::min(1.0f - start[u], delta));
    for (int u = 0; u < kVoiceCount; ++u) {
        if (c[u] == 0)
            continue;
        float p = start[u] + delta;
        // The limited delta already keeps these in range; the clamp removes what float rounding
        // may leave over.
        if (row == kRowLfoRate || row == kRowLfoAmount)
            p = std::clamp(p, 0.0f, 1.0f);
        storeFromEditor(knobParameter(params_, row, u), positionToValue(params_, row, u, p));
    }
    repaint();
}

// ---- Buttons ----------------------------------------------------------------------------

bool GlimmerhornUI::onMouse(const kit::ui::MouseEvent& event)
{
    if (event.button != 1)
        return false;
    return event.press ? onPress(event) : onRelease();
}

// Checks targets in order of priority and stops at the first hit; a press on nothing returns
// false. updateHover must keep the same order for links, INVERT, SYNC and knobs, or it would
// highlight one control while a press works another.
bool GlimmerhornUI::onPress(const kit::ui::MouseEvent& event)
{
    const layout::Point at = mapping().toLayout(event.pos.x, event.pos.y);
    const float x = at.x;
    const float y = at.y;

    // The save dialog and the preset list take every press while they are open.
    if (dialogOpen_) {
        pressInSaveDialog(x, y);
        repaint();
        return true;
    }
    if (listOpen_) {
        pressInPresetList(x, y);
        repaint();
        return true;
    }

    // An open credits panel closes at any press; a press on the logo does only that.
    if (creditsOpen_) {
        creditsOpen_ = false;
        repaint();
        if (layout::inLogo(x, y))
            return true;
    } else if (layout::inLogo(x, y)) {
        creditsOpen_ = true;
        repaint();
        return true;
    }

    if (layout::inPresetBox(x, y)) {
        openPresetList();
        repaint();
        return true;
    }
    if (layout::inSaveButton(x, y)) {
        openSaveDialog();
        repaint();
        return true;
    }

    if (layout::inResizeCorner(x, y)) {
        resizing_ = true;
        // Window pixels between the pointer and the right edge, kept so the edge does not jump to
        // the pointer when the drag starts.
        grabOffset_ = static_cast<float>(getWidth()) - static_cast<float>(event.pos.x);
        repaint();
        return true;
    }

    if (const int link = layout::linkAt(x, y); link >= 0) {
        const uint32_t index = layout::kLinks[link].parameter;
        setParameterFromEditor(index, isOn(params_[index]) ? 0.0f : 1.0f);
        repaint();
        return true;
    }

    if (layout::inInvertSwitch(x, y)) {
        // Inversion only acts through the L-R link, so turning it on turns the link on too.
        if (isOn(params_[param::kInvertSideLR]) && isOn(params_[param::kLinkSideLR])) {
            setParameterFromEditor(param::kInvertSideLR, 0.0f);
        } else {
            setParameterFromEditor(param::kInvertSideLR, 1.0f);
            setParameterFromEditor(param::kLinkSideLR, 1.0f);
        }
        repaint();
        return true;
    }

    if (const int voice = layout::syncSwitchAt(x, y); voice >= 0) {
        // The pressed switch decides the value for the whole group, so linked switches that
        // differed end up equal, inverted voices included.
        const float value = isOn(params_[param::kLfoSync + voice]) ? 0.0f : 1.0f;
        const LinkCoefficients c = linkCoefficients(params_, voice);
        for (int u = 0; u < kVoiceCount; ++u)
            if (c[u] != 0)
                setParameterFromEditor(param::kLfoSync + u, value);
        repaint();
        return true;
    }

    if (const int knob = layout::knobAt(x, y); knob >= 0) {
        lastDragY_ = y;
        return pressKnob(knob);
    }
    return false;
}

// A second press on the same knob in time resets it; otherwise a drag starts. The caller must set
// lastDragY_ first, as onMotion measures from it.
bool GlimmerhornUI::pressKnob(int knob)
{
    const int row = knob / 3;
    const int voice = knob % 3;

    const int64_t now = clock_();
    const int previousKnob = lastClickKnob_;
    const int64_t previousTime = lastClickTime_;
    lastClickKnob_ = knob;
    lastClickTime_ = now;

    float start[kVoiceCount];
    // Pitch is kept in cents and the other rows as positions; dragAccumulator_, the reset targets
    // and the apply methods rely on the same units.
    for (int u = 0; u < kVoiceCount; ++u)
        start[u] = row == kRowPitch ? params_[param::kPitch + u] : knobPosition(params_, row, u);

    if (knob == previousKnob && now - previousTime <= kDoubleClickNanoseconds) {
        // Reset; linked voices move by the same offset and keep their distance.
        beginKnobGroup(knob);
        switch (row) {
        case kRowPitch:
            applyPitchGroup(voice, 0.0f, start);
            break;
        case kRowLfoRate:
            applyNormalizedGroup(row, voice,
                                 isOn(params_[param::kLfoSync + voice]) ? kDefaultDivisionPosition
                                                                        : kDefaultFreeRatePosition,
                                 start);
            break;
        case kRowLfoAmount:
            applyNormalizedGroup(row, voice, 0.0f, start);
            break;
        default:
            applyNormalizedGroup(row, voice, kDefaultVolumePosition, start);
            break;
        }
        endKnobGroup();
        // No knob has this number, so a quick third press starts a drag instead of another reset.
        lastClickKnob_ = -1;
        return true;
    }

    dragKnob_ = knob;
    // Holds the value before snapping, so that small movements add up instead of being rounded
    // away.
    dragAccumulator_ = start[voice];
    std::copy(std::begin(start), std::end(start), std::begin(dragStartValues_));
    beginKnobGroup(knob);
    repaint();
    return true;
}

// Ends whichever drag is going on. Clearing resizing_ also lets uiIdle report the new width; a
// release that ends neither is left unhandled.
bool GlimmerhornUI::onRelease()
{
    if (resizing_) {
        resizing_ = false;
    } else if (dragKnob_ >= 0) {
        endKnobGroup();
        dragKnob_ = -1;
    } else {
        return false;
    }
    repaint();
    return true;
}

// ---- Motion -----------------------------------------------------------------------------

bool GlimmerhornUI::onMotion(const kit::ui::MotionEvent& event)
{
    if (resizing_) {
        const float sf = effectiveScaleFactor();
        // Only the horizontal pointer position counts; the height follows from the width. At a
        // system factor of 1, a press at 750 in a 760 wide window gives an offset of 10, so moving
        // to 788 gives (788 + 10) / 760 = 1.05 and a size of 798 × 706.
        const float scale = std::clamp(
            (static_cast<float>(event.pos.x) + grabOffset_) / (layout::kWidth * sf), 0.6f, 3.0f);
        const float width = std::round(layout::kWidth * sf * scale);
        setSize(static_cast<uint32_t>(width),
                static_cast<uint32_t>(std::round(width * layout::kAspect)));
        return true;
    }

    const layout::Point at = mapping().toLayout(event.pos.x, event.pos.y);

    if (dragKnob_ >= 0) {
        const int row = dragKnob_ / 3;
        const int voice = dragKnob_ % 3;
        const float dy = lastDragY_ - at.y; // up increases
        const bool shift = (event.mod & kModifierShift) != 0;
        if (row == kRowPitch) {
            dragAccumulator_ =
                std::clamp(dragAccumulator_ + dy * (shift ? kPitchDragSpeedFine : kPitchDragSpeed),
                           -kPitchLimit, kPitchLimit);
            // Control wins over Shift: steps of 100 cents, 0.1 cent or, with neither, 1 cent. Only
            // this copy is rounded, so with Control a drag up from 0 gives 0 after 8 units (48
            // cents) and 100 after 9 (54 cents).
            float snapped;
            if ((event.mod & kModifierControl) != 0)
                snapped = std::round(dragAccumulator_ * 0.01f) * 100.0f;
            else if (shift)
                snapped = std::round(dragAccumulator_ * 10.0f) * 0.1f;
            else
                snapped = std::round(dragAccumulator_);
            applyPitchGroup(voice, snapped, dragStartValues_);
            // A linked voice hit the limit: follow the value, so moving back responds at once.
            if (std::fabs(params_[param::kPitch + voice] - snapped) > 0.01f)
                dragAccumulator_ = params_[param::kPitch + voice];
        } else {
            dragAccumulator_ = std::clamp(
                dragAccumulator_ + dy * (shift ? kPositionDragSpeedFine : kPositionDragSpeed), 0.0f,
                1.0f);
            applyNormalizedGroup(row, voice, dragAccumulator_, dragStartValues_);
        }
        // Moves with each drag event, so pressing or releasing Shift midway changes the speed from
        // there on and causes no jump.
        lastDragY_ = at.y;
        return true;
    }

    if (dialogOpen_) {
        hoverSaveDialog(at.x, at.y);
        return true;
    }
    if (listOpen_) {
        hoverPresetList(at.x, at.y);
        return true;
    }

    updateHover(at.x, at.y);
    return false;
}

// A link hides INVERT, INVERT hides SYNC and SYNC hides a knob, so at most one of these four is
// marked. It repaints only when something changed, as motion events arrive far more often than
// that.
void GlimmerhornUI::updateHover(float x, float y)
{
    const bool grip = layout::inResizeCorner(x, y);
    const bool logo = layout::inLogo(x, y);
    const int presetBar = layout::inPresetBox(x, y) ? 1 : layout::inSaveButton(x, y) ? 2 : 0;
    int link = layout::linkAt(x, y);
    bool invert = false;
    int sync = -1;
    int knob = -1;
    if (link < 0) {
        invert = layout::inInvertSwitch(x, y);
        if (!invert) {
            sync = layout::syncSwitchAt(x, y);
            if (sync < 0)
                knob = layout::knobAt(x, y);
        }
    }

    if (grip == hoverGrip_ && logo == hoverLogo_ && presetBar == hoverPresetBar_ &&
        link == hoverLink_ && invert == hoverInvert_ && sync == hoverSync_ && knob == hoverKnob_)
        return;
    hoverGrip_ = grip;
    hoverLogo_ = logo;
    hoverPresetBar_ = presetBar;
    hoverLink_ = link;
    hoverInvert_ = invert;
    hoverSync_ = sync;
    hoverKnob_ = knob;
    repaint();
}

// ---- Wheel ------------------------------------------------------------------------------

bool GlimmerhornUI::onScroll(const kit::ui::ScrollEvent& event)
{
    // The wheel is swallowed during a drag, as its own beginKnobGroup would overwrite the list of
    // gestures the drag still has to close.
    if (dragKnob_ >= 0 || dialogOpen_)
        return true;
    const int dir = event.delta.y > 0.0 ? 1 : event.delta.y < 0.0 ? -1 : 0;
    const layout::Point at = mapping().toLayout(event.pos.x, event.pos.y);
    if (listOpen_) {
        scrollPresetList(dir, at.x, at.y);
        return true;
    }

    const int knob = layout::knobAt(at.x, at.y);
    if (knob < 0 || dir == 0)
        return false;
    const int row = knob / 3;
    const int voice = knob % 3;
    const bool shift = (event.mod & kModifierShift) != 0;

    beginKnobGroup(knob);
    if (row == kRowPitch) {
        // Control wins over Shift, as in onMotion; with it, 130 cents steps up to 200.
        const float step = (event.mod & kModifierControl) != 0 ? 100.0f : shift ? 0.1f : 1.0f;
        const float pitches[kVoiceCount] = {params_[0], params_[1], params_[2]};
        // Lands on the step's grid, so 12.3 cents steps to 13, not 13.3.
        const float target =
            std::round((pitches[voice] + static_cast<float>(dir) * step) / step) * step;
        applyPitchGroup(voice, target, pitches);
    } else {
        float start[kVoiceCount];
        for (int u = 0; u < kVoiceCount; ++u)
            start[u] = knobPosition(params_, row, u);
        applyNormalizedGroup(
            row, voice,
            start[voice] + static_cast<float>(dir) * wheelStep(params_, row, voice, shift), start);
    }
    endKnobGroup();
    return true;
}

} // namespace glimmerhorn
