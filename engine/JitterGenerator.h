// Minimal-standard linear congruential generator (x -> 48271 x mod 2^31 - 1) that draws the
// random vertical phase steps of the spectral mapping when input is consumed faster than
// the hop.
#pragma once

#include <cstdint>

namespace glimmerhorn {

class JitterGenerator {
  public:
    static constexpr std::uint32_t modulus = 2147483647u; // 2^31 - 1

    // Any value is reduced into the generator's range 1 .. modulus - 1.
    void seed(std::uint64_t value)
    {
        state_ = static_cast<std::uint32_t>(value % modulus);
        if (state_ == 0)
            state_ = 1;
    }
    std::uint32_t next()
    {
        state_ = static_cast<std::uint32_t>(std::uint64_t{state_} * 48271u % modulus);
        return state_;
    }
    std::uint32_t state() const { return state_; }

  private:
    std::uint32_t state_ = 1;
};

} // namespace glimmerhorn
