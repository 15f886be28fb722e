/*
 * Encodes through kit::encodeUtf8, then writes a NUL after the bytes.
 */
#include "kit/ui/Utf8.h"

#include "kit/Utf8.h"

namespace kit::ui {

int encodeUtf8(uint32_t c, char* out)
{
    const int n = kit::encodeUtf8(c, out);
    out[n] = '\0';
    return n;
}

} // namespace kit::ui
