// GDI+ started once per process, on first use.
#pragma once

namespace kit::gdiplus {

// False when GDI+ could not start; then nothing draws. Safe to call from any thread.
bool startSession();

} // namespace kit::gdiplus
