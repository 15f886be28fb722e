#include "kit/gdiplus/Session.h"

#include <windows.h>
// GDI+ needs the Windows headers first.
#include <gdiplus.h>

namespace kit::gdiplus {

bool startSession()
{
    // Never shut down: fonts and bitmaps handed out may outlive any one canvas, and shutting
    // GDI+ down while a DLL unloads is not allowed.
    static const bool started = [] {
        Gdiplus::GdiplusStartupInput input;
        ULONG_PTR token = 0;
        return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
    }();
    return started;
}

} // namespace kit::gdiplus
