// The plug-in's editor: twelve knobs, three links, INVERT and three SYNC switches in a fixed
// 760 × 672 layout that scales with the window.
//
// Where to look:
//   GlimmerhornUI.cpp   construction, notifications, the "ui_scale" idle rule, draw order
//   Layout.*            positions, hit areas, window-to-layout mapping
//   VoiceLinks.*        link coefficients and knob positions
//   Interaction.cpp     pointer and wheel handling, host gestures
//   ControlsView.cpp    knobs, links, INVERT and SYNC drawing
//   Chrome.cpp          background, header, help line, resize corner, credits
//   PresetBrowser.cpp   preset list, loading, save dialog and its keyboard
//   PresetFiles.*       preset file text, names, reading rules and the preset folder
//   Widgets.*           drawing primitives; ValueText.* value texts
#pragma once

#include "kit/ui/UI.h"
#include "ui/EditorFactory.h"
#include "ui/Layout.h"
#include "ui/Parameters.h"
#include "ui/VoiceLinks.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace glimmerhorn {

struct PresetEntry {
    std::string name;
    bool factory = false;
};

class GlimmerhornUI : public kit::ui::UI {
  public:
    // Monotonic time in nanoseconds, for double-click detection.
    using Clock = std::function<int64_t()>;
    static int64_t steadyClockNanoseconds();

    explicit GlimmerhornUI(double scaleFactor, Clock clock = steadyClockNanoseconds);

    // ---- kit::ui::UI
    void onNanoDisplay() override;
    bool onMouse(const kit::ui::MouseEvent& event) override;
    bool onMotion(const kit::ui::MotionEvent& event) override;
    bool onScroll(const kit::ui::ScrollEvent& event) override;
    bool onKeyboard(const kit::ui::KeyboardEvent& event) override;
    bool onCharacterInput(const kit::ui::CharacterInputEvent& event) override;
    void parameterChanged(uint32_t index, float value) override;
    void stateChanged(const char* key, const char* value) override;
    void uiIdle() override;

    // ---- What the editor shows, read by tests
    const ParameterValues& parameters() const { return params_; }
    bool creditsOpen() const { return creditsOpen_; }
    bool presetModified() const { return presetModified_; }
    const std::string& currentPresetName() const { return currentPresetName_; }
    bool presetListOpen() const { return listOpen_; }
    const std::vector<PresetEntry>& presetEntries() const { return presetEntries_; }
    int presetListScroll() const { return listScroll_; }
    int presetListHover() const { return listHover_; }
    bool saveDialogOpen() const { return dialogOpen_; }
    const std::string& typedName() const { return typedName_; }
    bool nameSelected() const { return selectAllPending_; }
    const std::string& dialogMessage() const { return dialogMessage_; }
    int dialogHover() const { return dialogHover_; }

  private:
    // ---- Frame (GlimmerhornUI.cpp)
    float effectiveScaleFactor() const;
    // Window width over the layout width at the system scale.
    float userScale() const;
    layout::Mapping mapping() const;

    // ---- Interaction (Interaction.cpp)
    bool onPress(const kit::ui::MouseEvent& event);
    bool onRelease();
    bool pressKnob(int knob);
    void updateHover(float x, float y);
    // One complete change inside its own gesture; an equal value does nothing.
    void setParameterFromEditor(uint32_t index, float value);
    // Opens the gestures of a knob and its linked voices, or closes those that are open.
    void beginKnobGroup(int knob);
    void endKnobGroup();
    void applyPitchGroup(int voice, float target, const float (&start)[kVoiceCount]);
    void applyNormalizedGroup(int row, int voice, float target, const float (&start)[kVoiceCount]);
    void storeFromEditor(uint32_t index, float value);

    // ---- Presets (PresetBrowser.cpp)
    void openPresetList();
    void loadPreset(int entry);
    void openSaveDialog();
    void savePreset();
    void closeSaveDialog();
    void pressInPresetList(float x, float y);
    void pressInSaveDialog(float x, float y);
    void hoverPresetList(float x, float y);
    void hoverSaveDialog(float x, float y);
    void scrollPresetList(int dir, float x, float y);
    int presetRowAt(float x, float y) const;
    int visiblePresetRows() const;
    void drawPresetList();
    void drawSaveDialog();

    // ---- Controls (ControlsView.cpp)
    void drawControls();
    void drawPitchKnob(int voice, bool linked, bool active);
    void drawVolumeKnob(int voice, bool linked, bool active);
    void drawLfoBlock(int voice, int activeRow, int coefficient, int activeKnob);
    void drawLink(int link);
    void drawInvertSwitch();

    // ---- Chrome (Chrome.cpp)
    void drawChrome();
    void drawResizeGrip();
    void drawCreditsPanel();

    Clock clock_;
    kit::ui::FontId font_ = -1;

    ParameterValues params_ = kDefaultParameterValues;

    // Pointer.
    int hoverKnob_ = -1;
    int hoverLink_ = -1;
    int hoverSync_ = -1;
    int hoverPresetBar_ = 0; // 1 name box, 2 SAVE
    bool hoverInvert_ = false;
    bool hoverLogo_ = false;
    bool hoverGrip_ = false;

    // Resize corner and the "ui_scale" report.
    bool resizing_ = false;
    float grabOffset_ = 0.0f;
    float pendingScale_ = 0.0f;
    uint32_t persistedWidth_ = 0;
    uint32_t observedWidth_ = 0;
    int stableCount_ = 0;
    bool widthDirty_ = false;

    // Knob drag and double-click.
    int dragKnob_ = -1;
    float lastDragY_ = 0.0f;
    float dragAccumulator_ = 0.0f;
    float dragStartValues_[kVoiceCount] = {};
    int lastClickKnob_ = -1;
    int64_t lastClickTime_ = 0;
    // Parameters whose gestures are open, so exactly those are closed.
    uint32_t openGestures_[kVoiceCount] = {};
    int openGestureCount_ = 0;

    // Presets: the list and the save dialog.
    std::string currentPresetName_ = "Init";
    bool presetModified_ = false;
    std::vector<PresetEntry> presetEntries_;
    bool listOpen_ = false;
    int listScroll_ = 0;
    int listHover_ = -1;
    bool dialogOpen_ = false;
    bool selectAllPending_ = false;
    std::string typedName_;
    std::string dialogMessage_;
    int dialogHover_ = 0;

    bool creditsOpen_ = false;
};

} // namespace glimmerhorn
