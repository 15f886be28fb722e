// A ViewWindow around a kit window class (kit::x11::EditorWindow, kit::win32::EditorWindow):
// both offer the same calls, so each platform's ViewWindow only adds how it is opened and
// driven.
#pragma once

#include "kit/vst3/host/ViewWindow.h"

#include <memory>

namespace kit::vst3 {

template <class Window> class ViewWindowAdapter : public ViewWindow {
  public:
    uint32_t width() const override { return window_->width(); }
    uint32_t height() const override { return window_->height(); }
    void resize(uint32_t width, uint32_t height) override { window_->resize(width, height); }
    void repaint() override { window_->repaint(); }
    void takeFocus() override { window_->takeFocus(); }
    void releaseFocus() override { window_->releaseFocus(); }
    void setUi(kit::ui::UI& ui) override { window_->setUi(ui); }
    std::optional<bool> windowCopyOf(uint32_t key, bool press) override
    {
        return window_->windowCopyOf(key, press);
    }
    void forwardedByHost(uint32_t key, bool press) override
    {
        window_->forwardedByHost(key, press);
    }
    bool scrolledRecently() const override { return window_->scrolledRecently(); }
    kit::ui::Point pointer() const override { return window_->pointer(); }

  protected:
    std::unique_ptr<Window> window_;
};

} // namespace kit::vst3
