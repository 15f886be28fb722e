// The editor view's window on Linux: an X11 child of the host's parent, driven by the host's
// run loop (the connection's descriptor and a 16 ms idle timer), drawn with Cairo.
#include "kit/cairo/CairoCanvas.h"
#include "kit/vst3/host/Diagnostics.h"
#include "kit/vst3/host/HostReference.h"
#include "kit/vst3/host/RefCounted.h"
#include "kit/vst3/host/ViewWindowAdapter.h"
#include "kit/x11/EditorWindow.h"

namespace kit::vst3 {

namespace {

constexpr uint64 kIdleMilliseconds = 16;

template <class I> I* queryHost(FUnknown* object)
{
    void* found = nullptr;
    if (object == nullptr || object->queryInterface(iidOf<I>(), &found) != kResultOk)
        return nullptr;
    return static_cast<I*>(found);
}

class X11ViewWindow;

// The object the host's run loop calls: the connection's descriptor and the idle timer. It
// outlives the view's window (the host may hold it a moment longer, or unregister it from
// inside its own callback), so it only forwards while the window still has it.
class RunLoopHandler final : public Linux::IEventHandler,
                             public Linux::ITimerHandler,
                             private RefCounted<RunLoopHandler> {
  public:
    RunLoopHandler(X11ViewWindow& window, IPlugView& view) : window_(&window), view_(view) {}

    tresult KIT_VST3_CALL queryInterface(const TUID queried, void** obj) override
    {
        void* found = nullptr;
        if (isIid<FUnknown>(queried) || isIid<Linux::IEventHandler>(queried))
            found = static_cast<Linux::IEventHandler*>(this);
        else if (isIid<Linux::ITimerHandler>(queried))
            found = static_cast<Linux::ITimerHandler*>(this);
        return answerQuery(found, obj);
    }
    uint32 KIT_VST3_CALL addRef() override { return addReference(); }
    uint32 KIT_VST3_CALL release() override { return releaseReference(); }

    void KIT_VST3_CALL onFDIsSet(int) override;
    void KIT_VST3_CALL onTimer() override;

    void detach() { window_ = nullptr; }
    Linux::IEventHandler* eventHandler() { return this; }
    Linux::ITimerHandler* timerHandler() { return this; }

  private:
    friend class RefCounted<RunLoopHandler>;
    ~RunLoopHandler() = default;

    template <class Call> void forward(Call call)
    {
        // Both may be let go inside the call: the view removed, the handler unregistered,
        // even the view released by a host reacting to an edit.
        addReference();
        if (X11ViewWindow* window = window_) {
            IPlugView& view = view_;
            view.addRef();
            call(*window);
            view.release();
        }
        releaseReference();
    }

    X11ViewWindow* window_;
    IPlugView& view_;
};

class X11ViewWindow final : public ViewWindowAdapter<kit::x11::EditorWindow>,
                            private kit::x11::EditorWindow::Painter {
  public:
    X11ViewWindow(kit::ui::UI& ui, Linux::IRunLoop& runLoop) : ui_(&ui)
    {
        runLoop_.reset(&runLoop);
    }

    ~X11ViewWindow() override
    {
        if (handler_ != nullptr) {
            handler_->detach();
            runLoop_->unregisterTimer(handler_->timerHandler());
            runLoop_->unregisterEventHandler(handler_->eventHandler());
            handler_->release();
        }
        // The window goes while this object, its painter, is whole.
        window_.reset();
    }

    bool open(unsigned long parent, IPlugView& view)
    {
        window_ = kit::x11::EditorWindow::create(parent, *ui_, *this);
        if (window_ == nullptr)
            return false;
        handler_ = new RunLoopHandler(*this, view);
        if (runLoop_->registerEventHandler(handler_->eventHandler(), window_->descriptor()) !=
                kResultOk ||
            runLoop_->registerTimer(handler_->timerHandler(), kIdleMilliseconds) != kResultOk) {
            reportHostMisbehaviour("view attached", "the run loop refused our handlers");
            return false;
        }
        window_->repaint();
        return true;
    }

    void descriptorReady() { window_->processEvents(); }
    void timerFired() { window_->idle(); }

    void setUi(kit::ui::UI& ui) override
    {
        ui_ = &ui;
        window_->setUi(ui);
    }

  private:
    void paint(cairo_t* context, uint32_t, uint32_t) override
    {
        // The editor covers the whole window itself (its background reaches past the layout).
        kit::cairo::CairoCanvas canvas(context);
        ui_->display(canvas);
    }

    kit::ui::UI* ui_;
    HostReference<Linux::IRunLoop> runLoop_;
    RunLoopHandler* handler_ = nullptr;
};

void KIT_VST3_CALL RunLoopHandler::onFDIsSet(int)
{
    forward([](X11ViewWindow& window) { window.descriptorReady(); });
}

void KIT_VST3_CALL RunLoopHandler::onTimer()
{
    forward([](X11ViewWindow& window) { window.timerFired(); });
}

} // namespace

const char* ViewWindow::platformType()
{
    return kPlatformTypeX11EmbedWindowId;
}

std::optional<double> ViewWindow::systemScale(void*)
{
    // X11 has no per-window scale; hosts pass theirs through setContentScaleFactor.
    return std::nullopt;
}

std::unique_ptr<ViewWindow> ViewWindow::open(const Context& context)
{
    // Without the host's run loop the window would get no events and never draw: refuse
    // rather than start a thread of our own.
    Linux::IRunLoop* runLoop = queryHost<Linux::IRunLoop>(context.frame);
    if (runLoop == nullptr)
        runLoop = queryHost<Linux::IRunLoop>(context.hostContext);
    if (runLoop == nullptr) {
        reportHostMisbehaviour("view attached", "the host offers no run loop");
        return nullptr;
    }
    auto window = std::make_unique<X11ViewWindow>(context.ui, *runLoop);
    runLoop->release();
    // The parent is the window id itself, carried in the pointer.
    if (!window->open(reinterpret_cast<uintptr_t>(context.parent), context.view))
        return nullptr;
    return window;
}

} // namespace kit::vst3
