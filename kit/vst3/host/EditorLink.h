// The two directions between a controller and the editor views it made: what a view asks of
// its controller (edits, states, catching a new editor up) and what the controller tells every
// live view (values the host or a restored state changed). Free of any window system.
#pragma once

#include "kit/ui/UI.h"
#include "kit/vst3/abi/Interfaces.h"

#include <cstdint>

namespace kit::vst3 {

class EditorView;

// Implemented by the controller, which outlives its views (each holds a reference to it).
class EditorOwner {
  public:
    virtual void editorEditParameter(uint32_t index, bool started) = 0;
    // `from`: the view whose editor made the change (it is not told again).
    virtual void editorSetParameterValue(EditorView& from, uint32_t index, float value) = 0;
    virtual void editorSetState(const char* key, const char* value) = 0;
    // Tells a new editor every parameter value and state it would otherwise miss.
    virtual void editorCatchUp(kit::ui::UI& ui) = 0;
    // The context the host initialised the controller with (a run loop may hide there).
    virtual FUnknown* editorHostContext() = 0;
    virtual void viewDestroyed(EditorView& view) = 0;

  protected:
    ~EditorOwner() = default;
};

// Implemented by the view.
class EditorView {
  public:
    virtual void parameterChanged(uint32_t index, float value) = 0;
    virtual void stateChanged(const char* key, const char* value) = 0;

  protected:
    ~EditorView() = default;
};

} // namespace kit::vst3
