/*
 * Sizes the editor window, draws each frame and takes in what the host sends. Host notifications
 * only update stored values and ask for a repaint, or leave a scale for the next idle call. uiIdle
 * works in both directions: it applies a scale that stateChanged left behind, and otherwise
 * reports a new width through setState once it has settled. Window sizes are in pixels; the
 * mapping turns them into the fixed layout that drawing and hit checks share.
 */
#include "ui/GlimmerhornUI.h"

#include "ui/ValueText.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace glimmerhorn {

namespace {

constexpr uint32_t kBaseWidth = 760;
constexpr uint32_t kBaseHeight = 672;
// The smallest window is 60 % of the base size; just above 456 so that truncation keeps 456.
constexpr float kMinimumWidth = 456.00003f;
constexpr float kMinimumHeight = 403.2f;
constexpr float kMinimumScale = 0.6f;
constexpr float kMaximumScale = 3.0f;
// A width must hold for this many further idle calls before it is reported.
constexpr int kStableIdleCalls = 8;

} // namespace

int64_t GlimmerhornUI::steadyClockNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

GlimmerhornUI::GlimmerhornUI(double scaleFactor, Clock clock)
    : UI(kBaseWidth, kBaseHeight, scaleFactor), clock_(std::move(clock))
{
    const float sf = effectiveScaleFactor();
    setGeometryConstraints(static_cast<uint32_t>(kMinimumWidth * sf),
                           static_cast<uint32_t>(kMinimumHeight * sf), true, false, true);
    if (sf != 1.0f)
        setSize(static_cast<uint32_t>(std::round(layout::kWidth * sf)),
                static_cast<uint32_t>(std::round(layout::kHeight * sf)));
    loadSharedResources();
}

float GlimmerhornUI::effectiveScaleFactor() const
{
    // Zero, negative and NaN factors all fail this comparison and count as 1, which keeps
    // userScale from dividing by zero.
    const double sf = getScaleFactor();
    return sf > 0.1 ? static_cast<float>(sf) : 1.0f;
}

float GlimmerhornUI::userScale() const
{
    return static_cast<float>(getWidth()) / (layout::kWidth * effectiveScaleFactor());
}

layout::Mapping GlimmerhornUI::mapping() const
{
    return layout::windowMapping(getWidth(), getHeight());
}

void GlimmerhornUI::onNanoDisplay()
{
    kit::ui::Canvas& c = canvas();
    const layout::Mapping m = mapping();
    font_ = c.findFont(kit::ui::kBuiltInFontName);

    c.save();
    c.translate(m.offsetX, m.offsetY);
    c.scale(m.scale, m.scale);
    if (font_ >= 0)
        c.fontFaceId(font_);

    drawChrome();
    drawResizeGrip();
    drawControls();
    // Later layers cover earlier ones; the save dialog comes last, just as onPress offers it each
    // press first.
    if (creditsOpen_)
        drawCreditsPanel();
    if (listOpen_)
        drawPresetList();
    if (dialogOpen_)
        drawSaveDialog();

    c.restore();
}

void GlimmerhornUI::parameterChanged(uint32_t index, float value)
{
    if (index >= kParameterCount)
        return;
    params_[index] = value;
    repaint();
}

void GlimmerhornUI::stateChanged(const char* key, const char* value)
{
    if (key == nullptr || value == nullptr)
        return;
    if (std::strcmp(key, "ui_scale") == 0) {
        // Applied at the next idle call, never here: the host may be mid-resize.
        const auto scale = static_cast<float>(parseScale(value));
        // Values slightly outside 0.6 to 3.0 still pass and are clamped in uiIdle; the lower bound
        // also keeps 0 free to mean that nothing is pending.
        if (scale >= 0.59f && scale <= 3.01f)
            pendingScale_ = scale;
    } else if (std::strcmp(key, "preset_name") == 0) {
        currentPresetName_ = value;
        presetModified_ = false;
        repaint();
    }
}

void GlimmerhornUI::uiIdle()
{
    const float sf = effectiveScaleFactor();

    // A stored scale came back: apply it, and take the resulting width as already reported.
    if (pendingScale_ > 0.0f) {
        float scale = pendingScale_;
        pendingScale_ = 0.0f;
        if (std::fabs(scale - userScale()) > 0.005f) {
            scale = std::clamp(scale, kMinimumScale, kMaximumScale);
            const float width = std::round(scale * layout::kWidth * sf);
            const float height = std::round(width * layout::kAspect);
            setSize(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
        }
        observedWidth_ = persistedWidth_ = getWidth();
        widthDirty_ = false;
        return;
    }

    // Report a new width once it has held still for a while and no corner drag is going on.
    const uint32_t width = getWidth();
    if (persistedWidth_ == 0) {
        // The first call takes the opening width as already reported, so merely opening the editor
        // stores nothing.
        observedWidth_ = persistedWidth_ = width;
    } else if (width != observedWidth_) {
        observedWidth_ = width;
        stableCount_ = 0;
        widthDirty_ = width != persistedWidth_;
        return;
    }
    if (!widthDirty_ || resizing_)
        return;
    // Counts 0 to 7 wait and the ninth call reports; a width that changes meanwhile starts again
    // from 0.
    if (stableCount_++ < kStableIdleCalls)
        return;

    char text[24];
    formatScale(text, userScale());
    setState("ui_scale", text);
    persistedWidth_ = width;
    widthDirty_ = false;
}

std::unique_ptr<kit::ui::UI> createGlimmerhornUI(double scaleFactor)
{
    return std::make_unique<GlimmerhornUI>(scaleFactor);
}

} // namespace glimmerhorn
