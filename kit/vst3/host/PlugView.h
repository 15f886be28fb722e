// The editor view hosts get from IEditController::createView("editor"): a child window of the
// host's parent (ViewWindow: X11 on Linux, Win32 on Windows) around one editor made by the
// program's editor factory. Sizes, the content scale, keys and host traffic are handled here
// the same way on every platform.
//
// The editor lives as long as the view, so a host may attach and remove the view any number of
// times without the editor losing anything; only the window comes and goes. A new content
// scale factor makes a new editor (it builds its geometry from that factor at construction).
//
// Threads: every entry comes from the host's UI thread.
#pragma once

#include "kit/ui/UI.h"
#include "kit/vst3/abi/ViewInterfaces.h"
#include "kit/vst3/host/EditorLink.h"
#include "kit/vst3/host/HostReference.h"
#include "kit/vst3/host/RefCounted.h"
#include "kit/vst3/host/ViewWindow.h"

#include <memory>

namespace kit::vst3 {

class PlugView final : public IPlugView,
                       public IPlugViewContentScaleSupport,
                       public EditorView,
                       private kit::ui::UI::Host,
                       private RefCounted<PlugView> {
  public:
    // `ownerObject` is the owner's FUnknown, held for the view's lifetime.
    PlugView(EditorOwner& owner, FUnknown& ownerObject, kit::ui::UIFactory factory);

    // FUnknown
    tresult KIT_VST3_CALL queryInterface(const TUID queried, void** obj) override;
    uint32 KIT_VST3_CALL addRef() override;
    uint32 KIT_VST3_CALL release() override;

    // IPlugView
    tresult KIT_VST3_CALL isPlatformTypeSupported(FIDString type) override;
    tresult KIT_VST3_CALL attached(void* parent, FIDString type) override;
    tresult KIT_VST3_CALL removed() override;
    tresult KIT_VST3_CALL onWheel(float distance) override;
    tresult KIT_VST3_CALL onKeyDown(char16 key, int16 keyCode, int16 modifiers) override;
    tresult KIT_VST3_CALL onKeyUp(char16 key, int16 keyCode, int16 modifiers) override;
    tresult KIT_VST3_CALL getSize(ViewRect* size) override;
    tresult KIT_VST3_CALL onSize(ViewRect* newSize) override;
    tresult KIT_VST3_CALL onFocus(TBool state) override;
    tresult KIT_VST3_CALL setFrame(IPlugFrame* frame) override;
    tresult KIT_VST3_CALL canResize() override;
    tresult KIT_VST3_CALL checkSizeConstraint(ViewRect* rect) override;

    // IPlugViewContentScaleSupport
    tresult KIT_VST3_CALL setContentScaleFactor(float factor) override;

    // EditorView: values the host or a restored state changed.
    void parameterChanged(uint32_t index, float value) override;
    void stateChanged(const char* key, const char* value) override;

  private:
    friend class RefCounted<PlugView>;
    ~PlugView();

    bool valid() const { return ui_ != nullptr; }
    void makeEditor();
    bool applyScale(double factor);
    void applySize(uint32_t width, uint32_t height);
    tresult key(bool press, char16 character, int16 keyCode, int16 modifiers);

    // kit::ui::UI::Host
    void editParameter(uint32_t index, bool started) override;
    void setParameterValue(uint32_t index, float value) override;
    void setState(const char* key, const char* value) override;
    void setSize(uint32_t width, uint32_t height) override;
    void repaint() override;
    void requestFocus() override;
    void releaseFocus() override;

    EditorOwner& owner_;
    HostReference<FUnknown> ownerObject_;
    kit::ui::UIFactory factory_;
    double scaleFactor_ = 1.0;
    // The host set the scale: the system's is not asked.
    bool hostScaled_ = false;
    std::unique_ptr<kit::ui::UI> ui_;
    // The editor's size when it was made: the aspect ratio host resizes keep.
    uint32_t baseWidth_ = 1;
    uint32_t baseHeight_ = 1;

    HostReference<IPlugFrame> frame_;
    std::unique_ptr<ViewWindow> window_;

    // An editor resize is waiting for the host's answer.
    bool resizeRequested_ = false;
    bool resizeAnswered_ = false;
};

} // namespace kit::vst3
