#include "kit/ui/UI.h"

namespace kit::ui {

UI::UI(uint32_t width, uint32_t height, double scaleFactor)
    : width_(width), height_(height), scaleFactor_(scaleFactor)
{
}

UI::~UI() = default;

// The requested size is taken at once, so an editor that asks for a size sees it at the next
// call; a host that adjusts or refuses it reports the real size through windowResized().
void UI::setSize(uint32_t width, uint32_t height)
{
    width_ = width;
    height_ = height;
    if (host_ != nullptr)
        host_->setSize(width, height);
}

void UI::setGeometryConstraints(uint32_t minimumWidth, uint32_t minimumHeight, bool keepAspectRatio,
                                bool /*automaticallyScale*/, bool /*resizeNowIfAutoScaling*/)
{
    constraints_.minimumWidth = minimumWidth;
    constraints_.minimumHeight = minimumHeight;
    constraints_.keepAspectRatio = keepAspectRatio;
}

void UI::repaint()
{
    if (host_ != nullptr)
        host_->repaint();
}

void UI::editParameter(uint32_t index, bool started)
{
    if (host_ != nullptr)
        host_->editParameter(index, started);
}

void UI::setParameterValue(uint32_t index, float value)
{
    if (host_ != nullptr)
        host_->setParameterValue(index, value);
}

void UI::setState(const char* key, const char* value)
{
    if (host_ != nullptr)
        host_->setState(key, value);
}

void UI::requestFocus()
{
    if (host_ != nullptr)
        host_->requestFocus();
}

void UI::releaseFocus()
{
    if (host_ != nullptr)
        host_->releaseFocus();
}

void UI::windowResized(uint32_t width, uint32_t height)
{
    width_ = width;
    height_ = height;
}

void UI::display(Canvas& canvas)
{
    canvas_ = &canvas;
    onNanoDisplay();
    canvas_ = nullptr;
}

} // namespace kit::ui
