// The LFO's sine, sample by sample, as a rotating phasor: one complex product per sample
// instead of a sine. Started again from the phase at every chunk, so the LFO keeps the phase
// it is given (re-alignment, resets) and rounding cannot build up beyond one chunk.
#pragma once

#include <cmath>

namespace glimmerhorn {

class LfoSine {
  public:
    // Starts at phase (cycles), stepping by increment (cycles per sample).
    void start(double phase, double increment)
    {
        constexpr double twoPi = 6.283185307179586;
        re_ = std::cos(twoPi * phase);
        im_ = std::sin(twoPi * phase);
        stepRe_ = std::cos(twoPi * increment);
        stepIm_ = std::sin(twoPi * increment);
    }
    // Steps one sample and returns sin(2 pi phase) there; double inside, so that over a chunk
    // it stays within float rounding of the sine.
    float next()
    {
        const double re = re_ * stepRe_ - im_ * stepIm_;
        im_ = re_ * stepIm_ + im_ * stepRe_;
        re_ = re;
        return static_cast<float>(im_);
    }

  private:
    double re_ = 1.0;
    double im_ = 0.0;
    double stepRe_ = 1.0;
    double stepIm_ = 0.0;
};

} // namespace glimmerhorn
