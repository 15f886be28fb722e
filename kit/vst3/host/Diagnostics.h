// One-line diagnostics for host misbehaviour: the binding reports what it saw on stderr and
// carries on with the closest sensible behaviour.
#pragma once

namespace kit::vst3 {

// Prints "vst3: <where>: <what>" and a newline to stderr. Not for the audio thread.
void reportHostMisbehaviour(const char* where, const char* what);

} // namespace kit::vst3
