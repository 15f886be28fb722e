// The editor view's interfaces: the view itself, what the host's frame around it offers, and
// the Linux run loop through which a view without a message loop of its own gets its events
// and timers. Declared like the interfaces in Interfaces.h, in slot order.
#pragma once

#include "kit/vst3/abi/Interfaces.h"

namespace kit::vst3 {

// Platform type names a view may be attached to.
inline constexpr const char* kPlatformTypeHwnd = "HWND";
inline constexpr const char* kPlatformTypeX11EmbedWindowId = "X11EmbedWindowID";

// Modifier bits of IPlugView::onKeyDown and onKeyUp.
enum KeyModifier : int16 {
    kShiftKey = 1 << 0,
    kAlternateKey = 1 << 1,
    kCommandKey = 1 << 2,
    kControlKey = 1 << 3,
};

// Virtual key codes of IPlugView::onKeyDown and onKeyUp for keys that are no characters.
enum VirtualKeyCode : int16 {
    kVirtualKeyBack = 1,
    kVirtualKeyTab = 2,
    kVirtualKeyReturn = 4,
    kVirtualKeyEscape = 6,
    kVirtualKeySpace = 7,
    kVirtualKeyEnd = 9,
    kVirtualKeyHome = 10,
    kVirtualKeyLeft = 11,
    kVirtualKeyUp = 12,
    kVirtualKeyRight = 13,
    kVirtualKeyDown = 14,
    kVirtualKeyPageUp = 15,
    kVirtualKeyPageDown = 16,
    kVirtualKeyEnter = 19,
    kVirtualKeyInsert = 21,
    kVirtualKeyDelete = 22,
};

class IPlugFrame;

class IPlugView : public FUnknown {
    KIT_VST3_INTERFACE(IPlugView, 0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29)
    virtual tresult KIT_VST3_CALL isPlatformTypeSupported(FIDString type) = 0;
    virtual tresult KIT_VST3_CALL attached(void* parent, FIDString type) = 0;
    virtual tresult KIT_VST3_CALL removed() = 0;
    virtual tresult KIT_VST3_CALL onWheel(float distance) = 0;
    virtual tresult KIT_VST3_CALL onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult KIT_VST3_CALL onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult KIT_VST3_CALL getSize(ViewRect* size) = 0;
    virtual tresult KIT_VST3_CALL onSize(ViewRect* newSize) = 0;
    virtual tresult KIT_VST3_CALL onFocus(TBool state) = 0;
    virtual tresult KIT_VST3_CALL setFrame(IPlugFrame* frame) = 0;
    virtual tresult KIT_VST3_CALL canResize() = 0;
    virtual tresult KIT_VST3_CALL checkSizeConstraint(ViewRect* rect) = 0;
};

class IPlugFrame : public FUnknown {
    KIT_VST3_INTERFACE(IPlugFrame, 0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3)
    virtual tresult KIT_VST3_CALL resizeView(IPlugView* view, ViewRect* newSize) = 0;
};

class IPlugViewContentScaleSupport : public FUnknown {
    KIT_VST3_INTERFACE(IPlugViewContentScaleSupport, 0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F)
    virtual tresult KIT_VST3_CALL setContentScaleFactor(float factor) = 0;
};

namespace Linux {

class IEventHandler : public FUnknown {
    KIT_VST3_INTERFACE(IEventHandler, 0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983)
    virtual void KIT_VST3_CALL onFDIsSet(int fd) = 0;
};

class ITimerHandler : public FUnknown {
    KIT_VST3_INTERFACE(ITimerHandler, 0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9)
    virtual void KIT_VST3_CALL onTimer() = 0;
};

class IRunLoop : public FUnknown {
    KIT_VST3_INTERFACE(IRunLoop, 0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389)
    virtual tresult KIT_VST3_CALL registerEventHandler(IEventHandler* handler, int fd) = 0;
    virtual tresult KIT_VST3_CALL unregisterEventHandler(IEventHandler* handler) = 0;
    virtual tresult KIT_VST3_CALL registerTimer(ITimerHandler* handler, uint64 milliseconds) = 0;
    virtual tresult KIT_VST3_CALL unregisterTimer(ITimerHandler* handler) = 0;
};

} // namespace Linux

} // namespace kit::vst3
