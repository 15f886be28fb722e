// The built-in input used when no input file is given: a few seconds of music with a chord
// pad spread across the stereo field, a centred bass and a plucked melody, so that every
// voice of the processor (mid and both sides) has something to shift.
#pragma once

#include "tools/render/StereoAudio.h"

namespace glimmerhorn::render {

StereoAudio makeTestSignal(double sampleRate = 48000.0);

} // namespace glimmerhorn::render
