/*
 * Presents the kit's editor to the host as a view that owns the editor and, while attached, a
 * native window showing it. Host calls for size, scale, wheel and keys go inward to the editor.
 * The editor's own requests go outward: edits and state to the owner, size to the host's frame,
 * repaint and focus to the window. A scale change replaces the whole editor, so no reference to it
 * may be kept across applyScale() or a call that lets the host re-enter the view.
 */
#include "kit/vst3/host/PlugView.h"

#include "kit/ui/Utf8.h"
#include "kit/vst3/host/Diagnostics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace kit::vst3 {

namespace {

uint32_t modifiersOf(int16 modifiers)
{
    uint32_t mod = 0;
    if ((modifiers & kShiftKey) != 0)
        mod |= kit::ui::kModifierShift;
    if ((modifiers & kControlKey) != 0)
        mod |= kit::ui::kModifierControl;
    if ((modifiers & kAlternateKey) != 0)
        mod |= kit::ui::kModifierAlt;
    if ((modifiers & kCommandKey) != 0)
        mod |= kit::ui::kModifierSuper;
    return mod;
}

// The editor's key for a host key: a virtual key code, else the character; 0 if neither.
uint32_t editorKey(char16 character, int16 keyCode)
{
    using namespace kit::ui;
    // Named keys are looked up first, so a key that arrives with both a code and a character gives
    // one fixed result.
    switch (keyCode) {
    case kVirtualKeyBack:
        return kKeyBackspace;
    case kVirtualKeyTab:
        return kKeyTab;
    case kVirtualKeyReturn:
    case kVirtualKeyEnter:
        return kKeyEnter;
    case kVirtualKeyEscape:
        return kKeyEscape;
    case kVirtualKeySpace:
        // Space is returned as a character, not a named key, so that key() also treats it as typed
        // text.
        return ' ';
    case kVirtualKeyEnd:
        return kKeyEnd;
    case kVirtualKeyHome:
        return kKeyHome;
    case kVirtualKeyLeft:
        return kKeyLeft;
    case kVirtualKeyUp:
        return kKeyUp;
    case kVirtualKeyRight:
        return kKeyRight;
    case kVirtualKeyDown:
        return kKeyDown;
    case kVirtualKeyPageUp:
        return kKeyPageUp;
    case kVirtualKeyPageDown:
        return kKeyPageDown;
    case kVirtualKeyInsert:
        return kKeyInsert;
    case kVirtualKeyDelete:
        return kKeyDelete;
    default:
        break;
    }
    // Surrogate halves carry no character of their own.
    if (character >= 0x20 && (character < 0xD800 || character > 0xDFFF))
        return character;
    return 0;
}

} // namespace

PlugView::PlugView(EditorOwner& owner, FUnknown& ownerObject, kit::ui::UIFactory factory)
    : owner_(owner), factory_(factory)
{
    // Taken before the editor is made, because makeEditor() already calls owner_, which must live
    // as long as the view.
    ownerObject_.reset(&ownerObject);
    makeEditor();
}

PlugView::~PlugView()
{
    // A host may release the view without removing it first.
    if (window_ != nullptr)
        removed();
    frame_.reset();
    ui_.reset();
    // Comes last, when window, frame and editor are gone, so the owner forgets a view that can
    // make no more calls. ownerObject_ is a member and is released only after this body, which
    // keeps owner_ valid here.
    owner_.viewDestroyed(*this);
}

void PlugView::makeEditor()
{
    ui_ = factory_ != nullptr ? factory_(scaleFactor_) : nullptr;
    if (ui_ == nullptr)
        return;
    // At least 1, since checkSizeConstraint() divides by both. They keep the size the editor was
    // created with, not its current one, and so fix the aspect ratio.
    baseWidth_ = std::max<uint32_t>(ui_->getWidth(), 1);
    baseHeight_ = std::max<uint32_t>(ui_->getHeight(), 1);
    ui_->attachHost(this);
    // The new editor is brought up to date before an open window is switched to it.
    owner_.editorCatchUp(*ui_);
    if (window_ != nullptr)
        window_->setUi(*ui_);
}

// ---- FUnknown -----------------------------------------------------------------------------

tresult KIT_VST3_CALL PlugView::queryInterface(const TUID queried, void** obj)
{
    // Each interface base has its own address, hence the explicit casts. FUnknown goes through
    // IPlugView because both bases could supply it, and the same object must answer with the same
    // pointer each time.
    void* found = nullptr;
    if (isIid<FUnknown>(queried) || isIid<IPlugView>(queried))
        found = static_cast<IPlugView*>(this);
    else if (isIid<IPlugViewContentScaleSupport>(queried))
        found = static_cast<IPlugViewContentScaleSupport*>(this);
    return answerQuery(found, obj);
}

uint32 KIT_VST3_CALL PlugView::addRef()
{
    return addReference();
}

uint32 KIT_VST3_CALL PlugView::release()
{
    return releaseReference();
}

// ---- Attaching ----------------------------------------------------------------------------

tresult KIT_VST3_CALL PlugView::isPlatformTypeSupported(FIDString type)
{
    return type != nullptr && std::strcmp(type, ViewWindow::platformType()) == 0 ? kResultTrue
                                                                                 : kResultFalse;
}

tresult KIT_VST3_CALL PlugView::attached(void* parent, FIDString type)
{
    // A null type is refused here as well, since isPlatformTypeSupported() answers it with
    // kResultFalse.
    if (parent == nullptr || isPlatformTypeSupported(type) != kResultTrue)
        return kInvalidArgument;
    if (window_ != nullptr) {
        reportHostMisbehaviour("view attached", "already attached; remove it first");
        return kResultFalse;
    }
    if (!valid())
        return kResultFalse;

    // A host that says nothing of the scale gets the one of the display the parent is on.
    bool rescaled = false;
    if (!hostScaled_) {
        // Differences under 1e-4 count as the same scale and save a rebuild. If no editor can be
        // made for the new scale, `rescaled` stays false and the old editor is shown.
        const double system = ViewWindow::systemScale(parent).value_or(1.0);
        rescaled = std::fabs(system - scaleFactor_) >= 1e-4 && applyScale(system);
    }

    // Opened after the scale is settled, because the window is handed the editor itself and
    // applyScale() may just have replaced it.
    window_ = ViewWindow::open(
        {parent, frame_.get(), owner_.editorHostContext(), *ui_, *static_cast<IPlugView*>(this)});
    if (window_ == nullptr)
        return kResultFalse;
    window_->repaint();
    // The host asked getSize before attaching, at the old scale.
    if (rescaled)
        setSize(ui_->getWidth(), ui_->getHeight());
    return kResultOk;
}

tresult KIT_VST3_CALL PlugView::removed()
{
    if (window_ == nullptr)
        return kResultFalse;
    // Only the window goes; the editor stays, so the view can be attached again.
    window_.reset();
    return kResultOk;
}

// ---- Size ---------------------------------------------------------------------------------

tresult KIT_VST3_CALL PlugView::getSize(ViewRect* size)
{
    if (size == nullptr)
        return kInvalidArgument;
    if (!valid())
        return kResultFalse;
    size->left = 0;
    size->top = 0;
    size->right = static_cast<int32>(ui_->getWidth());
    size->bottom = static_cast<int32>(ui_->getHeight());
    return kResultOk;
}

tresult KIT_VST3_CALL PlugView::onSize(ViewRect* newSize)
{
    if (newSize == nullptr)
        return kInvalidArgument;
    // Only the extent matters; where the host places the rectangle is ignored.
    const int32 width = newSize->right - newSize->left;
    const int32 height = newSize->bottom - newSize->top;
    if (width <= 0 || height <= 0)
        return kInvalidArgument;
    if (!valid())
        return kResultFalse;
    // Our own request answered, or the host resizing: either way this is the size now.
    if (resizeRequested_)
        resizeAnswered_ = true;
    // This may run inside the resizeView() call made by setSize(); resizeAnswered_ then tells
    // setSize() that the size is already applied.
    applySize(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    return kResultOk;
}

void PlugView::applySize(uint32_t width, uint32_t height)
{
    ui_->windowResized(width, height);
    if (window_ != nullptr)
        window_->resize(width, height);
    repaint();
}

tresult KIT_VST3_CALL PlugView::canResize()
{
    return kResultTrue;
}

tresult KIT_VST3_CALL PlugView::checkSizeConstraint(ViewRect* rect)
{
    if (rect == nullptr)
        return kInvalidArgument;
    if (!valid())
        return kResultFalse;
    const kit::ui::UI::Constraints& limits = ui_->constraints();
    // An empty or inverted rectangle counts as 1, so the constraints below work on positive sizes.
    double width = std::max(rect->right - rect->left, 1);
    double height = std::max(rect->bottom - rect->top, 1);
    if (limits.keepAspectRatio) {
        const double ratio = static_cast<double>(baseWidth_) / baseHeight_;
        // Follow the side the user moved more; a host dragging one edge moves only one.
        const double widthChange = std::fabs(width - ui_->getWidth()) / baseWidth_;
        const double heightChange = std::fabs(height - ui_->getHeight()) / baseHeight_;
        // With a base and current size of 800 x 400, a proposal of 1000 x 410 changes the width by
        // 0.25 and the height by 0.025. The width leads and the height becomes 1000 / 2 = 500.
        if (widthChange >= heightChange)
            height = width / ratio;
        else
            width = height * ratio;
        // Both minimums must hold at the same ratio: with limits of 400 x 300 and ratio 2, the
        // width becomes max(400, 300 * 2) = 600 and the height 300.
        if (width < limits.minimumWidth || height < limits.minimumHeight) {
            width = std::max<double>(limits.minimumWidth, limits.minimumHeight * ratio);
            height = width / ratio;
        }
    } else {
        width = std::max<double>(width, limits.minimumWidth);
        height = std::max<double>(height, limits.minimumHeight);
    }
    // The top left corner stays put; only the right and bottom edges are adjusted.
    rect->right = rect->left + static_cast<int32>(std::lround(width));
    rect->bottom = rect->top + static_cast<int32>(std::lround(height));
    return kResultTrue;
}

tresult KIT_VST3_CALL PlugView::setContentScaleFactor(float factor)
{
    // Written as a negated range so that NaN is refused too.
    if (!(factor >= 0.25f && factor <= 8.0f))
        return kInvalidArgument;
    // Set before the shortcut below: a host that confirms the current factor has still spoken, and
    // attached() must no longer ask the system for a scale.
    hostScaled_ = true;
    if (std::fabs(static_cast<double>(factor) - scaleFactor_) < 1e-4)
        return kResultTrue;
    if (!applyScale(static_cast<double>(factor)))
        return kResultFalse;
    // Without a window there is nothing to resize, and the host learns the new size from
    // getSize().
    if (window_ != nullptr)
        setSize(ui_->getWidth(), ui_->getHeight());
    return kResultTrue;
}

// A new editor built for the factor; false (the old one kept) if none could be made.
bool PlugView::applyScale(double factor)
{
    const double previous = scaleFactor_;
    // Set before makeEditor(), which passes it to the factory.
    scaleFactor_ = factor;
    // The old editor's window reference goes with it: make the new one before dropping it.
    std::unique_ptr<kit::ui::UI> old = std::move(ui_);
    makeEditor();
    if (!valid()) {
        // When the factory yields nothing, makeEditor() returns before it touches the base size or
        // the window, so putting back the factor and the old editor restores everything.
        scaleFactor_ = previous;
        ui_ = std::move(old);
        return false;
    }
    return true;
}

// The editor asks for a size. The host decides: it answers with onSize (inside resizeView or
// not at all), or refuses.
void PlugView::setSize(uint32_t width, uint32_t height)
{
    // A request made while another is under way is dropped, so the editor cannot recurse through
    // the host. With a window but no frame there is no one to ask, and the size is applied
    // directly.
    if (window_ == nullptr || frame_.get() == nullptr || resizeRequested_) {
        // Not shown: the editor already took the size, and getSize answers it.
        if (window_ != nullptr && !resizeRequested_)
            applySize(width, height);
        return;
    }
    ViewRect rect{0, 0, static_cast<int32>(width), static_cast<int32>(height)};
    resizeRequested_ = true;
    resizeAnswered_ = false;
    const tresult result = frame_->resizeView(this, &rect);
    resizeRequested_ = false;
    // The host may have removed the view during resizeView(), so the window must be looked up
    // again before it is used.
    if (!valid() || window_ == nullptr)
        return;
    // After a refusal the editor goes back to the size the window really has. After an acceptance
    // without onSize() the size is applied here, or editor and window would disagree.
    if (result != kResultOk)
        ui_->windowResized(window_->width(), window_->height());
    else if (!resizeAnswered_)
        applySize(width, height);
}

// ---- Input the host forwards ----------------------------------------------------------------

tresult KIT_VST3_CALL PlugView::onWheel(float distance)
{
    // A recent scroll reported by the window makes this one count as a repeat, so that one turn of
    // the wheel does not scroll twice.
    if (!valid() || window_ == nullptr || window_->scrolledRecently())
        return kResultFalse;
    kit::ui::ScrollEvent event;
    // The host passes only a distance, so the position has to come from the window.
    event.pos = window_->pointer();
    event.delta.y = static_cast<double>(distance);
    return ui_->onScroll(event) ? kResultTrue : kResultFalse;
}

tresult KIT_VST3_CALL PlugView::onKeyDown(char16 key, int16 keyCode, int16 modifiers)
{
    return this->key(true, key, keyCode, modifiers);
}

tresult KIT_VST3_CALL PlugView::onKeyUp(char16 key, int16 keyCode, int16 modifiers)
{
    return this->key(false, key, keyCode, modifiers);
}

// True only for keys the editor takes: everything else stays the host's (its shortcuts, the
// transport's space bar).
tresult PlugView::key(bool press, char16 character, int16 keyCode, int16 modifiers)
{
    if (!valid())
        return kResultFalse;
    const uint32_t code = editorKey(character, keyCode);
    if (code == 0)
        return kResultFalse;
    // Hosts that pass keys on to the child window as well deliver them twice: once counts, and
    // the host hears the answer the first delivery got.
    if (window_ != nullptr) {
        if (const std::optional<bool> taken = window_->windowCopyOf(code, press))
            return *taken ? kResultTrue : kResultFalse;
    }
    kit::ui::KeyboardEvent event;
    event.mod = modifiersOf(modifiers);
    event.press = press;
    event.key = code;
    bool consumed = ui_->onKeyboard(event);
    // Leaves out control codes, DEL and the codes from kKeyF1 up, none of which are text.
    const bool printable = code >= 0x20 && code != 0x7F && code < kit::ui::kKeyF1;
    // Pressing "a" sends a keyboard event and then a text event, while its release sends only the
    // first. With Control held no text follows, as the combination is a command.
    if (press && printable && (event.mod & kit::ui::kModifierControl) == 0) {
        kit::ui::CharacterInputEvent input;
        input.mod = event.mod;
        input.character = code;
        kit::ui::encodeUtf8(code, input.string);
        // The call stands left of the || so that it still runs when the keyboard event was already
        // consumed; the other way round, short-circuiting would lose the typed character.
        consumed = ui_->onCharacterInput(input) || consumed;
    }
    // The counterpart of windowCopyOf() above: the window is told of each key handled here, so
    // that it can recognise its own copy of the same key.
    if (window_ != nullptr)
        window_->forwardedByHost(code, press);
    return consumed ? kResultTrue : kResultFalse;
}

tresult KIT_VST3_CALL PlugView::onFocus(TBool)
{
    return kResultOk;
}

tresult KIT_VST3_CALL PlugView::setFrame(IPlugFrame* frame)
{
    // The frame may be null; setSize() checks for that before asking the host for a size.
    frame_.reset(frame);
    return kResultOk;
}

// ---- Traffic ------------------------------------------------------------------------------

void PlugView::parameterChanged(uint32_t index, float value)
{
    // Changes that arrive while there is no editor are dropped; a new one gets its values through
    // editorCatchUp() instead.
    if (valid())
        ui_->parameterChanged(index, value);
}

void PlugView::stateChanged(const char* key, const char* value)
{
    if (valid())
        ui_->stateChanged(key, value);
}

void PlugView::editParameter(uint32_t index, bool started)
{
    owner_.editorEditParameter(index, started);
}

void PlugView::setParameterValue(uint32_t index, float value)
{
    // The view passes itself along so that the owner can tell where the change came from.
    owner_.editorSetParameterValue(*this, index, value);
}

void PlugView::setState(const char* key, const char* value)
{
    owner_.editorSetState(key, value);
}

void PlugView::repaint()
{
    // The editor can call this before any window exists, since it is given its host while the view
    // is still being constructed.
    if (window_ != nullptr)
        window_->repaint();
}

void PlugView::requestFocus()
{
    if (window_ != nullptr)
        window_->takeFocus();
}

void PlugView::releaseFocus()
{
    if (window_ != nullptr)
        window_->releaseFocus();
}

} // namespace kit::vst3
