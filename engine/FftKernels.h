// The transform passes as one table of entry points per instruction set (see FftPasses.h), so
// that a transform object picks its set once, while preparing.
#pragma once

#include "engine/SpectralKernels.h"

namespace glimmerhorn {

// Radix-4 passes above the bottom one (radix 2 or 4) for a size n >= 2.
inline int radix4Levels(int n)
{
    int levels = 0;
    for (int bottom = n; bottom > 4; bottom /= 4)
        ++levels;
    return levels;
}

// What a radix-4 transform of size n >= 2 reads besides its input: the twiddles of every
// column but the first of the passes between the bottom and the top one, each value repeated
// over tableLanes floats; those of the top pass per butterfly index (t1, t2, t3 re/im, n/4
// each); and 2n floats of scratch.
struct Radix4Tables {
    int n = 0;
    const float* columns = nullptr;
    const float* top = nullptr;
    float* scratch = nullptr;
};

// The widest tableLanes of any set.
constexpr int kMaxTableLanes = 8;

struct FftKernels {
    InstructionSet set = InstructionSet::Scalar;
    // How many times each column twiddle is repeated in Radix4Tables::columns.
    int tableLanes = 1;
    // Indexed by direction: 0 forward, 1 inverse. In and out distinct.
    void (*radix4[2])(const Radix4Tables&, const float* inRe, const float* inIm, float* outRe,
                      float* outIm) = {};
    // slices[j * length + v] = in[v * q + j] for j < q, v < length.
    void (*gather)(int q, int length, const float* in, float* slices) = nullptr;
    // Twiddles and q-point butterflies over q slices of `length`, in place.
    using OuterPass = void (*)(int length, const float* twRe, const float* twIm, float* re,
                               float* im);
    OuterPass radix3[2] = {};
    OuterPass radix5[2] = {};
    // The half-bin real transform's steps around its complex one of size p.
    void (*pack)(int p, const float* time, const float* cr, const float* ci, float* zRe,
                 float* zIm) = nullptr;
    void (*unpack)(int p, const float* zRe, const float* zIm, const float* cr, const float* ci,
                   float* time) = nullptr;
    void (*split)(int p, const float* zRe, const float* zIm, const float* tr, const float* ti,
                  float* bins) = nullptr;
    void (*merge)(int p, const float* bins, const float* tr, const float* ti, float* zRe,
                  float* zIm) = nullptr;
};

// The table of a set, or of the widest one below it that this build and processor have.
const FftKernels& fftKernels(InstructionSet set);

} // namespace glimmerhorn
