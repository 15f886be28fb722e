// The transforms against direct DFTs in double precision, plus hand-checked cases.
#include "engine/Fft.h"
#include "engine/FftKernels.h"
#include "engine/HalfBinRealFft.h"
#include "engine/Radix4Fft.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace glimmerhorn {
namespace {

using cdouble = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

// Worst element error relative to the reference's RMS magnitude: single-precision rounding
// over a few dozen operations per element stays near 1e-7 * log2(size).
constexpr double kTolerance = 2e-6;

// A float array with sentinel cells on both sides, to catch writes past either end.
class Guarded {
  public:
    // The payload starts out filled with the sentinel too, so an output cell that a transform
    // skips reads as -12345.678 and shows up as a gross error. A size of 0 is valid and leaves
    // just the two guard zones, back to back.
    explicit Guarded(std::size_t size) : cells_(size + 2 * kGuard, kSentinel), size_(size) {}
    // Points at the first payload cell, past the front guard, so a transform sees a plain array of
    // size_ floats.
    float* data() { return cells_.data() + kGuard; }
    const float* data() const { return cells_.data() + kGuard; }
    float operator[](std::size_t i) const { return data()[i]; }
    std::size_t size() const { return size_; }
    // Walks both guard zones in one loop. With size 12 it compares cells 0 to 15 and 28 to 43.
    // Exact comparison is right here because an untouched cell still holds the very float it was
    // constructed with.
    bool guardsIntact() const
    {
        for (std::size_t i = 0; i < kGuard; ++i) {
            if (cells_[i] != kSentinel || cells_[kGuard + size_ + i] != kSentinel)
                return false;
        }
        return true;
    }
    // Copies the payload without the guards. The two pointers select the vector's iterator-range
    // constructor, since pointers do not convert to float elements.
    std::vector<float> contents() const { return {data(), data() + size_}; }

  private:
    // An overrun is noticed only if it lands within this many floats of the payload; 16 floats
    // span two 256-bit vectors.
    static constexpr std::size_t kGuard = 16;
    static constexpr float kSentinel = -12345.678f;
    std::vector<float> cells_;
    std::size_t size_;
};

// Uniform values from -1 to 1, repeatable for a given count and seed. Callers that need
// independent real and imaginary parts must pass different seeds.
std::vector<float> randomFloats(std::size_t count, std::size_t seed)
{
    // mt19937 takes a 32-bit seed, so a wider size_t seed is reduced to its low 32 bits.
    std::mt19937 generator(static_cast<std::uint32_t>(seed));
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> values(count);
    for (float& v : values)
        v = uniform(generator);
    return values;
}

// The caller must pass no more values than the target holds; a longer vector would run over the
// back guard.
void fill(Guarded& target, const std::vector<float>& values)
{
    std::copy(values.begin(), values.end(), target.data());
}

// exp(sign * 2 pi i * r / period) for r < period, in double precision.
std::vector<cdouble> unitCircle(int period, int sign)
{
    // Each entry is computed from its own angle rather than by repeated multiplication, so
    // rounding does not build up along the table.
    std::vector<cdouble> table(static_cast<std::size_t>(period));
    for (int r = 0; r < period; ++r)
        table[static_cast<std::size_t>(r)] = std::polar(1.0, sign * 2.0 * kPi * r / period);
    return table;
}

// X[k] = sum_n x[n] exp(sign 2 pi i n k / P).
std::vector<cdouble> directDft(const std::vector<cdouble>& x, int sign)
{
    // Quadratic on purpose: the sum follows the definition directly and shares no code with the
    // transforms it judges.
    const int size = static_cast<int>(x.size());
    const std::vector<cdouble> w = unitCircle(size, sign);
    std::vector<cdouble> result(x.size());
    for (int k = 0; k < size; ++k) {
        cdouble sum = 0.0;
        // r tracks n * k modulo size. Because k is less than size, one conditional subtraction is
        // enough to wrap it: size 5 with k = 3 visits 0, 3, 1, 4, 2.
        int r = 0;
        for (int n = 0; n < size; ++n) {
            sum += x[static_cast<std::size_t>(n)] * w[static_cast<std::size_t>(r)];
            r += k;
            if (r >= size)
                r -= size;
        }
        result[static_cast<std::size_t>(k)] = sum;
    }
    return result;
}

// X[k] = sum_n x[n] exp(-2 pi i (k + 1/2) n / M), k < M/2.
std::vector<cdouble> directHalfBinForward(const std::vector<float>& x)
{
    // The angle (k + 1/2) n / M equals (2k + 1) n / (2M), so a table with 2M steps around the
    // circle reaches the half-bin frequencies with whole indices.
    const int m = static_cast<int>(x.size());
    const std::vector<cdouble> w = unitCircle(2 * m, -1);
    std::vector<cdouble> bins(static_cast<std::size_t>(m / 2));
    // For real input, bin M - 1 - k is the conjugate of bin k, so the lower half of the bins
    // carries the whole spectrum.
    for (int k = 0; k < m / 2; ++k) {
        cdouble sum = 0.0;
        int r = 0;
        for (int n = 0; n < m; ++n) {
            sum += static_cast<double>(x[static_cast<std::size_t>(n)]) *
                   w[static_cast<std::size_t>(r)];
            // The step 2k + 1 is at most M - 1, so a single subtraction wraps r. With M = 4 and k
            // = 1 the indices run 0, 3, 6, 1.
            r += 2 * k + 1;
            if (r >= 2 * m)
                r -= 2 * m;
        }
        bins[static_cast<std::size_t>(k)] = sum;
    }
    return bins;
}

// x[n] = 2 sum_k Re(X[k] exp(+2 pi i (k + 1/2) n / M)).
std::vector<double> directHalfBinInverse(const std::vector<cdouble>& bins)
{
    // The bin count is half the time length, so M is recovered by doubling; it is even by
    // construction.
    const int m = static_cast<int>(bins.size()) * 2;
    const std::vector<cdouble> w = unitCircle(2 * m, +1);
    std::vector<double> time(static_cast<std::size_t>(m));
    for (int n = 0; n < m; ++n) {
        double sum = 0.0;
        // Bin 0 already sits half a bin above zero frequency, so the index starts at n instead of
        // 0, and each further bin adds 2n.
        int r = n;
        const int step = 2 * n % (2 * m);
        for (int k = 0; k < m / 2; ++k) {
            sum += (bins[static_cast<std::size_t>(k)] * w[static_cast<std::size_t>(r)]).real();
            r += step;
            if (r >= 2 * m)
                r -= 2 * m;
        }
        // The doubling stands in for the conjugate upper half of the spectrum. There is no
        // division by M, so this undoes the forward sum only up to a factor of M.
        time[static_cast<std::size_t>(n)] = 2.0 * sum;
    }
    return time;
}

// max |got - expected| / rms |expected|.
double relativeError(const std::vector<cdouble>& got, const std::vector<cdouble>& expected)
{
    // Both vectors must have the same length, and the reference must not be all zero because its
    // RMS is the divisor. Dividing by the RMS rather than by each element keeps bins that are
    // close to zero from dominating the result.
    double worst = 0.0, power = 0.0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        worst = std::max(worst, std::abs(got[i] - expected[i]));
        power += std::norm(expected[i]);
    }
    return worst / std::sqrt(power / static_cast<double>(expected.size()));
}

// Joins split real and imaginary arrays into double precision, which holds each float exactly, so
// the conversion adds no error of its own.
std::vector<cdouble> toComplex(const float* re, const float* im, std::size_t size)
{
    std::vector<cdouble> values(size);
    for (std::size_t i = 0; i < size; ++i)
        values[i] = {re[i], im[i]};
    return values;
}

// Reads 2 * count floats laid out as re, im, re, im; count is the number of bins, not of floats.
std::vector<cdouble> interleavedToComplex(const float* values, std::size_t count)
{
    std::vector<cdouble> result(count);
    for (std::size_t i = 0; i < count; ++i)
        result[i] = {values[2 * i], values[2 * i + 1]};
    return result;
}

// The size is part of the property key, so results for different sizes keep separate entries in
// the test report.
void report(const std::string& what, int size, double error)
{
    ::testing::Test::RecordProperty(what + "_" + std::to_string(size), std::to_string(error));
    std::cout << "  " << what << " size " << size << ": worst relative error " << error << "\n";
}

// ---------------------------------------------------------------------------------------------
// Complex transforms: Radix4Fft on its own and Fft with outer factors 1, 3, 5 and others.

// Runs one complex transform of split guarded arrays and checks that it left its input and
// the cells around its output alone, and that a repeat gives the same bits (no state kept).
template <typename Transform, typename Call>
std::vector<cdouble> runComplex(Transform& fft, int size, const std::vector<float>& re,
                                const std::vector<float>& im, Call call)
{
    // The call argument picks the direction, so one body serves forward and inverse.
    const std::size_t n = static_cast<std::size_t>(size);
    // Inputs are guarded as well as outputs, because a transform that used its input as scratch
    // space could overrun there too.
    Guarded inRe(n), inIm(n), outRe(n), outIm(n);
    fill(inRe, re);
    fill(inIm, im);
    call(fft, inRe.data(), inIm.data(), outRe.data(), outIm.data());
    // Exact equality is meant: the transform gets const pointers and must leave the input bits as
    // they were.
    EXPECT_EQ(inRe.contents(), re);
    EXPECT_EQ(inIm.contents(), im);
    EXPECT_TRUE(inRe.guardsIntact() && inIm.guardsIntact());
    EXPECT_TRUE(outRe.guardsIntact() && outIm.guardsIntact());

    // The first result has to be copied now, since the repeat below writes into the same output
    // arrays.
    const std::vector<float> firstRe = outRe.contents(), firstIm = outIm.contents();
    Guarded otherRe(n), otherIm(n);
    // An inverse of different data between the two runs overwrites whatever scratch memory the
    // transform owns. If a result depended on leftovers there, the repeat would come out
    // different.
    fft.inverse(outRe.data(), outIm.data(), otherRe.data(), otherIm.data());
    call(fft, inRe.data(), inIm.data(), outRe.data(), outIm.data());
    EXPECT_EQ(outRe.contents(), firstRe);
    EXPECT_EQ(outIm.contents(), firstIm);
    // This is the second run's output. The two expectations above tie it to the first.
    return toComplex(outRe.data(), outIm.data(), n);
}

template <typename Transform>
void checkAgainstDirectDft(Transform& fft, int size, const std::string& name)
{
    // Seeds derived from the size give each size its own data, and the offsets 1 and 7 keep the
    // real and imaginary parts different from each other.
    const std::size_t n = static_cast<std::size_t>(size);
    const std::vector<float> re = randomFloats(n, 1 + n), im = randomFloats(n, 7 + n);
    std::vector<cdouble> input(n);
    for (std::size_t i = 0; i < n; ++i)
        input[i] = {re[i], im[i]};

    // Both lambdas take the transform as a parameter, so runComplex can call either direction
    // through the same five arguments.
    auto forward = [](Transform& t, const float* a, const float* b, float* c, float* d) {
        t.forward(a, b, c, d);
    };
    auto inverse = [](Transform& t, const float* a, const float* b, float* c, float* d) {
        t.inverse(a, b, c, d);
    };
    // Forward pairs with the negative exponent and inverse with the positive one. Neither side
    // scales by the size, so the outputs compare directly.
    const double forwardError =
        relativeError(runComplex(fft, size, re, im, forward), directDft(input, -1));
    const double inverseError =
        relativeError(runComplex(fft, size, re, im, inverse), directDft(input, +1));
    report(name + "_forward", size, forwardError);
    report(name + "_inverse", size, inverseError);
    EXPECT_LT(forwardError, kTolerance);
    EXPECT_LT(inverseError, kTolerance);
}

// An empty fixture that exists to carry the transform size as the test parameter.
class Radix4FftSizes : public ::testing::TestWithParam<int> {};

// The size is asserted before anything is compared, because a rejected size reads back as 0 and
// the error figures would then say nothing about the arithmetic.
TEST_P(Radix4FftSizes, MatchesDirectDft)
{
    Radix4Fft fft;
    fft.setSize(GetParam());
    ASSERT_EQ(fft.size(), GetParam());
    checkAgainstDirectDft(fft, GetParam(), "Radix4Fft");
}

// Radix-2 bottoms (2, 8, 32, 2048) and radix-4 bottoms (4, 16, 64, 1024, 4096).
INSTANTIATE_TEST_SUITE_P(Fft, Radix4FftSizes,
                         ::testing::Values(2, 4, 8, 16, 32, 64, 1024, 2048, 4096));

// A fixture of its own lets Fft run over a list of sizes that includes ones Radix4Fft does not
// accept, such as 12 or 3072.
class FftSizes : public ::testing::TestWithParam<int> {};

TEST_P(FftSizes, MatchesDirectDft)
{
    Fft fft;
    fft.setSize(GetParam());
    ASSERT_EQ(fft.size(), GetParam());
    checkAgainstDirectDft(fft, GetParam(), "Fft");
}

// The engine's bin counts from 8 to 192 kHz (512, 1536, 2048, 3072, 6144, 12288), small
// sizes that take the scalar edges of the passes, radix 5 (20, 2560) and a factor of 7 (56),
// which no engine size has but which must not come out wrong.
INSTANTIATE_TEST_SUITE_P(Fft, FftSizes,
                         ::testing::Values(512, 1536, 2048, 3072, 6144, 12288, 3, 6, 12, 24, 20, 40,
                                           2560, 56));

// Inner times outer equals the size in each row, with the factors of two gathered in the inner
// part: 2560 = 512 * 5, 56 = 8 * 7, and 3 leaves an inner size of 1.
TEST(Fft, PlansInnerSizeAndOuterFactor)
{
    struct Case {
        int size, inner, outer;
    };
    const Case cases[] = {{3072, 1024, 3}, {2560, 512, 5}, {2048, 2048, 1}, {12, 4, 3},
                          {512, 512, 1},   {1536, 512, 3}, {6144, 2048, 3}, {12288, 4096, 3},
                          {3, 1, 3},       {56, 8, 7}};
    for (const Case& c : cases) {
        Fft fft;
        fft.setSize(c.size);
        EXPECT_EQ(fft.innerSize(), c.inner) << c.size;
        EXPECT_EQ(fft.outerFactor(), c.outer) << c.size;
    }
}

// Sizes the transforms cannot do must not make them write past arrays of that size.
TEST(Fft, UnsupportedSizesStayInsideTheirArrays)
{
    // The positive sizes are not powers of two, and the others are not positive. Radix4Fft is
    // expected to answer each with size 0.
    for (int size : {12, 6, 3, 0, -4}) {
        SCOPED_TRACE(size);
        Radix4Fft fft;
        fft.setSize(size);
        EXPECT_EQ(fft.size(), 0);
        // Clamping first matters for -4, which would otherwise turn into an enormous unsigned
        // length. With n = 0 the data pointer already stands on a guard cell, so even a write to
        // element 0 is caught.
        const std::size_t n = static_cast<std::size_t>(std::max(size, 0));
        Guarded inRe(n), inIm(n), outRe(n), outIm(n);
        fft.forward(inRe.data(), inIm.data(), outRe.data(), outIm.data());
        fft.inverse(inRe.data(), inIm.data(), outRe.data(), outIm.data());
        EXPECT_TRUE(outRe.guardsIntact() && outIm.guardsIntact());
    }
    // Odd sizes round down to the next even one: 7 becomes 6, 1 becomes 0. The arrays keep the
    // requested length.
    for (int size : {7, 1, 0}) {
        SCOPED_TRACE(size);
        HalfBinRealFft fft;
        fft.setSize(size);
        EXPECT_EQ(fft.size(), size - size % 2);
        const std::size_t m = static_cast<std::size_t>(size);
        Guarded time(m), bins(m);
        fill(time, randomFloats(m, 9));
        fft.forward(time.data(), bins.data());
        // Writing the inverse back over the time array puts both arrays through a turn as output,
        // so both guard checks mean something.
        fft.inverse(bins.data(), time.data());
        EXPECT_TRUE(time.guardsIntact() && bins.guardsIntact());
    }
}

TEST(Fft, HandCheckedImpulsesAndConstants)
{
    // These sizes give outer factors 5, 3, 1 and 3, with 12 small enough to have an inner size of
    // just 4.
    for (int size : {2560, 3072, 2048, 12}) {
        SCOPED_TRACE(size);
        const std::size_t n = static_cast<std::size_t>(size);
        Fft fft;
        fft.setSize(size);
        // The imaginary input stays zero for all three checks; only re changes between them.
        std::vector<float> re(n), im(n), outRe(n), outIm(n);

        re[0] = 1.0f; // impulse at 0: all ones
        fft.forward(re.data(), im.data(), outRe.data(), outIm.data());
        for (std::size_t k = 0; k < n; ++k) {
            EXPECT_NEAR(outRe[k], 1.0f, 1e-6);
            EXPECT_NEAR(outIm[k], 0.0f, 1e-6);
        }

        re[0] = 0.0f; // impulse at 1: exp(-2 pi i k / P)
        re[1] = 1.0f;
        // A single sample at n = 1 reduces the sum to one twiddle factor per bin, so a wrong sign
        // or a swapped bin order is visible directly.
        fft.forward(re.data(), im.data(), outRe.data(), outIm.data());
        for (std::size_t k = 0; k < n; ++k) {
            const double angle = -2.0 * kPi * static_cast<double>(k) / size;
            EXPECT_NEAR(outRe[k], std::cos(angle), 2e-6) << k;
            EXPECT_NEAR(outIm[k], std::sin(angle), 2e-6) << k;
        }

        std::fill(re.begin(), re.end(), 1.0f); // inverse of all ones: P at 0, 0 elsewhere
        fft.inverse(re.data(), im.data(), outRe.data(), outIm.data());
        // The allowance grows with the size because the result does: at 3072 the peak may be off
        // by about 0.003.
        EXPECT_NEAR(outRe[0], static_cast<float>(size), size * 1e-6);
        for (std::size_t k = 1; k < n; ++k) {
            EXPECT_NEAR(outRe[k], 0.0f, size * 1e-6) << k;
            EXPECT_NEAR(outIm[k], 0.0f, size * 1e-6) << k;
        }
    }
}

// Checks that the two directions undo each other up to the factor P that neither of them divides
// out. For 3072 points the inverse returns 3072 times the input.
TEST(Fft, RoundTripGivesSizeTimesInput)
{
    for (int size : {3072, 2560, 2048, 12288}) {
        SCOPED_TRACE(size);
        const std::size_t n = static_cast<std::size_t>(size);
        Fft fft;
        fft.setSize(size);
        const std::vector<float> re = randomFloats(n, 3), im = randomFloats(n, 4);
        std::vector<float> specRe(n), specIm(n), backRe(n), backIm(n);
        fft.forward(re.data(), im.data(), specRe.data(), specIm.data());
        fft.inverse(specRe.data(), specIm.data(), backRe.data(), backIm.data());
        double worst = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            // The scaling is done in double so that the check adds no single-precision rounding.
            // The inputs lie between -1 and 1, which makes an absolute limit suitable.
            worst = std::max(worst, std::abs(static_cast<double>(backRe[i]) / size -
                                             static_cast<double>(re[i])));
            worst = std::max(worst, std::abs(static_cast<double>(backIm[i]) / size -
                                             static_cast<double>(im[i])));
        }
        EXPECT_LT(worst, 2e-6);
    }
}

// ---------------------------------------------------------------------------------------------
// The half-bin real transform.

class HalfBinSizes : public ::testing::TestWithParam<int> {};

// Compares each direction with its own direct sum, on unrelated random data, so that matching
// errors in the two directions cannot cancel.
TEST_P(HalfBinSizes, MatchesDirectTransforms)
{
    const int size = GetParam();
    const std::size_t m = static_cast<std::size_t>(size);
    HalfBinRealFft fft;
    fft.setSize(size);
    ASSERT_EQ(fft.size(), size);
    ASSERT_EQ(fft.binCount(), size / 2);

    const std::vector<float> time = randomFloats(m, 11 + m);
    // M / 2 complex bins stored as pairs take M floats, so the time and bin arrays have equal
    // length.
    Guarded timeIn(m), binsOut(m);
    fill(timeIn, time);
    fft.forward(timeIn.data(), binsOut.data());
    EXPECT_EQ(timeIn.contents(), time);
    EXPECT_TRUE(timeIn.guardsIntact() && binsOut.guardsIntact());
    const double forwardError =
        relativeError(interleavedToComplex(binsOut.data(), m / 2), directHalfBinForward(time));

    // Arbitrary values form a valid spectrum here: no bin lies at zero frequency or at half the
    // sample rate, so none is forced to be real.
    const std::vector<float> bins = randomFloats(m, 23 + m);
    Guarded binsIn(m), timeOut(m);
    fill(binsIn, bins);
    fft.inverse(binsIn.data(), timeOut.data());
    EXPECT_EQ(binsIn.contents(), bins);
    EXPECT_TRUE(binsIn.guardsIntact() && timeOut.guardsIntact());
    const std::vector<double> expected =
        directHalfBinInverse(interleavedToComplex(bins.data(), m / 2));
    // The real samples become complex numbers with a zero imaginary part so that relativeError can
    // be used for them too.
    std::vector<cdouble> got(m), want(m);
    for (std::size_t i = 0; i < m; ++i) {
        got[i] = timeOut[i];
        want[i] = expected[i];
    }
    const double inverseError = relativeError(got, want);

    // No state between calls: the forward transform again, after the inverse, gives the same bits.
    const std::vector<float> firstBins = binsOut.contents();
    fft.forward(timeIn.data(), binsOut.data());
    EXPECT_EQ(binsOut.contents(), firstBins);

    report("HalfBinRealFft_forward", size, forwardError);
    report("HalfBinRealFft_inverse", size, inverseError);
    EXPECT_LT(forwardError, kTolerance);
    EXPECT_LT(inverseError, kTolerance);
}

// The engine's fftSize from 8 to 192 kHz (1024, 3072, 4096, 6144, 12288, 24576), small ones,
// and sizes with an odd bin count (6, 14) whose middle bin pairs with itself.
INSTANTIATE_TEST_SUITE_P(Fft, HalfBinSizes,
                         ::testing::Values(1024, 3072, 4096, 6144, 12288, 24576, 4, 8, 12, 40, 6,
                                           14));

// The expected values come straight from the definition, without the direct-sum helpers, so these
// cases also stand if those helpers share a wrong convention with the transform.
TEST(Fft, HalfBinHandCheckedCases)
{
    for (int size : {6144, 1024, 12}) {
        SCOPED_TRACE(size);
        const std::size_t m = static_cast<std::size_t>(size);
        HalfBinRealFft fft;
        fft.setSize(size);
        std::vector<float> time(m), bins(m);

        time[0] = 1.0f; // impulse at 0: every bin 1
        fft.forward(time.data(), bins.data());
        for (std::size_t k = 0; k < m / 2; ++k) {
            EXPECT_NEAR(bins[2 * k], 1.0f, 1e-6) << k;
            EXPECT_NEAR(bins[2 * k + 1], 0.0f, 1e-6) << k;
        }

        time[0] = 0.0f; // impulse at 1: exp(-2 pi i (k + 1/2) / M)
        time[1] = 1.0f;
        fft.forward(time.data(), bins.data());
        for (std::size_t k = 0; k < m / 2; ++k) {
            const double angle = -2.0 * kPi * (static_cast<double>(k) + 0.5) / size;
            EXPECT_NEAR(bins[2 * k], std::cos(angle), 2e-6) << k;
            EXPECT_NEAR(bins[2 * k + 1], std::sin(angle), 2e-6) << k;
        }

        // Bin 0 turns by half a cycle over the whole length, giving 2 at n = 0 and, for M = 12,
        // zero at n = 6.
        std::fill(bins.begin(), bins.end(), 0.0f); // X[0] = 1 alone: 2 cos(pi n / M)
        bins[0] = 1.0f;
        fft.inverse(bins.data(), time.data());
        for (std::size_t n = 0; n < m; ++n)
            EXPECT_NEAR(time[n], 2.0 * std::cos(kPi * static_cast<double>(n) / size), 4e-6) << n;
    }
}

// The inverse already counts the conjugate half through its factor of 2, so the round trip scales
// by M and not by M / 2.
TEST(Fft, HalfBinRoundTripGivesSizeTimesInput)
{
    for (int size : {6144, 12288, 3072}) {
        SCOPED_TRACE(size);
        const std::size_t m = static_cast<std::size_t>(size);
        HalfBinRealFft fft;
        fft.setSize(size);
        const std::vector<float> time = randomFloats(m, 5);
        std::vector<float> bins(m), back(m);
        fft.forward(time.data(), bins.data());
        fft.inverse(bins.data(), back.data());
        double worst = 0.0;
        for (std::size_t i = 0; i < m; ++i)
            worst = std::max(worst, std::abs(static_cast<double>(back[i]) / size -
                                             static_cast<double>(time[i])));
        EXPECT_LT(worst, 2e-6);
    }
}

// Every instruction set does the same arithmetic per element in the same order, so each must
// give exactly the plain code's bits, forward and inverse, at the engine's sizes (complex sizes
// are its bin counts, real ones twice that) and at small and odd ones that take the narrower
// edges of the wide passes.
TEST(Fft, EveryInstructionSetGivesTheSameBits)
{
    // Selects which class a size list is run through, as the three accept different sizes.
    enum class Kind { Radix4, Complex, HalfBin };
    struct Case {
        Kind kind;
        std::vector<int> sizes;
    };
    const Case cases[] = {
        {Kind::Radix4, {2, 4, 8, 16, 32, 64, 128, 256, 1024, 2048, 4096}},
        {Kind::Complex, {512, 1536, 2048, 3072, 6144, 12288, 3, 6, 12, 24, 48, 20, 40, 2560, 56}},
        {Kind::HalfBin, {1024, 3072, 4096, 6144, 12288, 24576, 4, 8, 12, 40, 6, 14, 48, 96}},
    };
    // Forward then inverse of one random input, all outputs in one array.
    const auto run = [](Kind kind, int size, InstructionSet set) {
        const std::size_t n = static_cast<std::size_t>(size);
        const std::vector<float> re = randomFloats(n, 21), im = randomFloats(n, 22);
        // A half-bin run fills just the first two quarters. The rest stays zero in each run, so
        // comparing the whole array still works.
        std::vector<float> out(4 * n);
        float* a = out.data();
        float* b = a + n;
        float* c = b + n;
        float* d = c + n;
        // Fft and Radix4Fft share their interface.
        const auto runComplex = [&](auto& fft) {
            // Here the size is set before the instruction set, while the half-bin branch does it
            // the other way round, so both orders are exercised.
            fft.setSize(size);
            fft.setInstructionSet(set);
            // The expected value is the set that fftKernels reports for the request, not the
            // request itself.
            EXPECT_EQ(fft.instructionSet(), fftKernels(set).set);
            fft.forward(re.data(), im.data(), a, b);
            fft.inverse(re.data(), im.data(), c, d);
        };
        if (kind == Kind::HalfBin) {
            HalfBinRealFft fft;
            fft.setInstructionSet(set);
            fft.setSize(size);
            EXPECT_EQ(fft.instructionSet(), fftKernels(set).set);
            // The two random arrays serve as time samples for the forward call and as interleaved
            // bins for the inverse, so neither depends on the other's result.
            fft.forward(re.data(), a);
            fft.inverse(im.data(), b);
        } else if (kind == Kind::Complex) {
            Fft fft;
            runComplex(fft);
        } else {
            Radix4Fft fft;
            runComplex(fft);
        }
        return out;
    };
    const InstructionSet best = bestInstructionSet();
    for (const Case& c : cases) {
        for (int size : c.sizes) {
            SCOPED_TRACE(size);
            // The scalar result is computed once per size and serves as the reference for each
            // wider set.
            const std::vector<float> plain = run(c.kind, size, InstructionSet::Scalar);
            for (InstructionSet set : {InstructionSet::Sse2, InstructionSet::Avx2Fma}) {
                // Relies on the enumerators being ordered from narrow to wide. Running a set above
                // the processor's best would execute instructions it does not have.
                if (set > best)
                    continue;
                SCOPED_TRACE(static_cast<int>(set));
                const std::vector<float> wide = run(c.kind, size, set);
                // Comparing bytes is stricter than comparing floats: it tells -0.0 from 0.0.
                EXPECT_EQ(std::memcmp(wide.data(), plain.data(), plain.size() * sizeof(float)), 0);
            }
        }
    }
    // The skip comes last, so the sets that are available have been compared by the time it is
    // reported.
    if (best < InstructionSet::Avx2Fma)
        GTEST_SKIP() << "this processor has no AVX2: only the narrower sets were compared";
}

TEST(Fft, TransformsDoNotAllocate)
{
    // Sizes are set and buffers created before the scope opens, so that only the transform calls
    // and the instruction set changes are counted. Size 56 brings in the factor 7.
    Radix4Fft radix4;
    radix4.setSize(1024);
    Fft fft;
    fft.setSize(3072);
    Fft generic;
    generic.setSize(56);
    HalfBinRealFft halfBin;
    halfBin.setSize(6144);
    // 6144 floats suit the largest transform here, the half-bin one; the smaller ones use just the
    // front of each array.
    std::vector<float> a(6144, 0.25f), b(6144, -0.5f), c(6144), d(6144);

    testsupport::AllocationScope scope;
    radix4.forward(a.data(), b.data(), c.data(), d.data());
    radix4.inverse(a.data(), b.data(), c.data(), d.data());
    fft.forward(a.data(), b.data(), c.data(), d.data());
    fft.inverse(a.data(), b.data(), c.data(), d.data());
    generic.forward(a.data(), b.data(), c.data(), d.data());
    generic.inverse(a.data(), b.data(), c.data(), d.data());
    halfBin.forward(a.data(), c.data());
    halfBin.inverse(c.data(), d.data());
    // Nor does choosing another instruction set once the size is set.
    halfBin.setInstructionSet(InstructionSet::Scalar);
    halfBin.setInstructionSet(bestInstructionSet());
    EXPECT_EQ(scope.count(), 0u);
}

} // namespace
} // namespace glimmerhorn
