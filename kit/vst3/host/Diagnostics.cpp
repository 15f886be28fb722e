/*
 * Writes host misbehaviour reports to stderr, one line per call.
 */
#include "kit/vst3/host/Diagnostics.h"

#include <cstdio>

namespace kit::vst3 {

void reportHostMisbehaviour(const char* where, const char* what)
{
    std::fprintf(stderr, "vst3: %s: %s\n", where, what);
}

} // namespace kit::vst3
