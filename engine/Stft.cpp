/*
 * Carries audio through two rings: input samples become windowed, rotated frames and then spectra,
 * and spectra become frames added into an output ring that is divided by a matching ring of
 * weights. Both directions share one scratch frame and one set of spectrum slots. The window built
 * by setHop() shapes both directions and the weights, so reset(), which pre-fills the weights from
 * it, has to follow.
 */
#include "engine/Stft.h"

#include <algorithm>
#include <cmath>

namespace glimmerhorn {

namespace {

// Modified Bessel function of order 0 by its power series, stopping at the first term
// that is no longer above 1e-4 (that term is not added).
double besselI0(double x)
{
    double sum = 0.0;
    double term = 1.0;
    int k = 0;
    do {
        sum += term;
        ++k;
        // Each term is the previous one times x^2 / (4 k^2): for x = 2 the terms are 1, 1, 0.25,
        // 0.0278 and 0.0017, and the next, 0.00007, ends the sum at about 2.2795.
        term = term * x * x / (4.0 * k * k);
    } while (term > 1e-4);
    return sum;
}

} // namespace

int Stft::plannedFftSize(int blockLength)
{
    const int q = ((blockLength + 1) / 2 + 1) / 2; // ceil(blockLength / 4)
    int f = 1;
    while (f < std::min(q, 16))
        f *= 2;
    // Keeps g at 8 or below. A block of 5292 gives q = 1323, f doubles from 16 to 256, g rounds up
    // to 6 and the size is 4 * 256 * 6 = 6144.
    while (8 * f < q)
        f *= 2;
    int g = (q + f - 1) / f;
    if (g == 7)
        g = 8; // 7 is not a factor the transform supports
    return 4 * f * g;
}

void Stft::configure(int analysisChannelCount, int synthesisChannelCount, int blockLength,
                     int extraHistory)
{
    analysisChannelCount_ = analysisChannelCount;
    synthesisChannelCount_ = synthesisChannelCount;
    blockLength_ = blockLength;
    fftSize_ = plannedFftSize(blockLength);
    binCount_ = fftSize_ / 2;
    historyLength_ = blockLength + extraHistory;

    transform_.setSize(fftSize_);
    inputHistory_.resize(static_cast<std::size_t>(analysisChannelCount) * historyLength_);
    outputAccumulator_.resize(static_cast<std::size_t>(synthesisChannelCount) * blockLength);
    weightRing_.resize(blockLength);
    window_.resize(blockLength);
    frameWeights_.resize(blockLength);
    spectra_.resize(
        2 * static_cast<std::size_t>(std::max(analysisChannelCount, synthesisChannelCount)) *
        binCount_);
    timeFrame_.resize(fftSize_);
    hop_ = 0;
    windowPeak_ = blockLength / 2;
    inputPosition_ = 0;
    outputPosition_ = 0;
}

void Stft::setHop(int hop)
{
    hop_ = hop;
    const int n = blockLength_;

    // Kaiser window whose bandwidth follows the overlap ratio.
    const double ratio = static_cast<double>(n) / hop;
    double bandwidth =
        ratio + 0.25 * std::max(3.0 - ratio, 0.0) + 8.0 / ((ratio + 3.0) * (ratio + 3.0));
    // Below 2 the square root for beta would get a negative argument; at exactly 2, beta is 0 and
    // the window is flat.
    if (bandwidth < 2.0)
        bandwidth = 2.0;
    const double pi = 3.14159265358979323846;
    const double beta = pi * std::sqrt(bandwidth * bandwidth / 4.0 - 1.0);
    const double scale = 1.0 / besselI0(beta);
    for (int i = 0; i < n; ++i) {
        // u is 0 at i = n / 2 for even and odd n: n = 4 gives -1, -0.5, 0, 0.5 and n = 5 gives
        // -0.8 to 0.8. It stays within [-1, 1), so the root below is real.
        const double u = static_cast<double>(2 * i + n % 2) / n - 1.0;
        window_[i] = static_cast<float>(besselI0(beta * std::sqrt(1.0 - u * u)) * scale);
    }

    // Unit power at the hop: the squares of every hop-spaced subsequence sum to 1, so the
    // squared window overlap-adds to exactly 1.
    for (int c = 0; c < hop && c < n; ++c) {
        double sum = 0.0;
        for (int i = c; i < n; i += hop)
            sum += static_cast<double>(window_[i] * window_[i]);
        const double gain = 1.0 / std::sqrt(sum);
        for (int i = c; i < n; i += hop)
            window_[i] = static_cast<float>(static_cast<double>(window_[i]) * gain);
    }

    // The gains differ between subsequences and can shift the maximum, so it is searched for; the
    // strict comparison keeps the centre on ties.
    int peak = n / 2;
    for (int i = 0; i < n; ++i) {
        if (window_[i] > window_[peak])
            peak = i;
    }
    windowPeak_ = peak;

    const float gain = static_cast<float>(fftSize_);
    for (int i = 0; i < n; ++i)
        frameWeights_[i] = window_[i] * gain * window_[i];
}

void Stft::reset(float historyWeight)
{
    const int n = blockLength_;
    inputPosition_ = n;
    outputPosition_ = 0;
    inputHistory_.fill(0.0f);
    outputAccumulator_.fill(0.0f);
    spectra_.fill(0.0f);
    weightRing_.fill(0.0f);

    // Steady-state weight of the frames started 1, 2, 3 ... hops before each position.
    addWindowWeights();
    // Runs downwards so that entry i + hop_ already holds its full sum: with n = 8 and a hop of 2,
    // entry 1 ends as weights 1 + 3 + 5 + 7.
    for (int i = n - hop_ - 1; i >= 0; --i)
        weightRing_[i] += weightRing_[i + hop_];
    for (int i = 0; i < n; ++i)
        weightRing_[i] = weightRing_[i] * historyWeight + weightFloor_;
    // Output now starts at entry hop_, whose sum lacks just the weight the next frame adds there.
    // The accumulator is still empty, so the level rises as real frames replace the assumed ones.
    advanceOutput(hop_);
}

void Stft::writeInput(const float* const* channels, int count)
{
    const int firstRun = std::min(count, historyLength_ - inputPosition_);
    for (int c = 0; c < analysisChannelCount_; ++c) {
        float* ring = inputHistory_.data() + c * historyLength_;
        std::copy(channels[c], channels[c] + firstRun, ring + inputPosition_);
        std::copy(channels[c] + firstRun, channels[c] + count, ring);
    }
    inputPosition_ = (inputPosition_ + count) % historyLength_;
}

void Stft::analyze(int channel, int offset)
{
    const int n = blockLength_;
    const int m = fftSize_;
    const int length = historyLength_;
    const int peak = windowPeak_;
    const float* ring = inputHistory_.data() + channel * length;
    const float* w = window_.data();
    float* frame = timeFrame_.data();

    // The added ring lengths keep the dividend from going negative, where % would give a negative
    // index. With length 10, n 8, position 3 and offset 1, start is 14 % 10 = 4 and the block is
    // entries 4 to 9, then 0 and 1.
    const int start = (inputPosition_ + 2 * length - offset - n) % length;
    // Block sample i is ring[(start + i) mod length]. Cutting [0, n) at the ring's end and at
    // the peak leaves runs that are contiguous on both sides. Samples from the peak on start
    // the frame; those before it fold to its end, negated.
    const int ringEnd = std::min(n, length - start);
    auto run = [&](int from, int to) {
        const int shift = from < ringEnd ? start : -ringEnd;
        if (from < peak) {
            for (int i = from; i < to; ++i)
                frame[m - peak + i] = -(ring[shift + i] * w[i]);
        } else {
            for (int i = from; i < to; ++i)
                frame[i - peak] = ring[shift + i] * w[i];
        }
    };
    const int firstCut = std::min(ringEnd, peak);
    const int secondCut = std::max(ringEnd, peak);
    run(0, firstCut);
    run(firstCut, secondCut);
    run(secondCut, n);
    // The frame is m - n samples longer than the block, and this gap may still hold data from an
    // earlier call.
    std::fill(frame + (n - peak), frame + (m - peak), 0.0f);

    transform_.forward(frame, spectrum(channel));
}

void Stft::synthesize(int channel)
{
    const int n = blockLength_;
    const int m = fftSize_;
    const int peak = windowPeak_;
    // All channels share the weight ring, so a frame counts once. Its channels must all be
    // synthesised before the output position moves, or their samples would not line up with these
    // weights.
    if (channel == 0)
        addWindowWeights();
    float* frame = timeFrame_.data();
    transform_.inverse(spectrum(channel), frame);

    float* ring = outputAccumulator_.data() + channel * n;
    const float* w = window_.data();
    // Frame sample i adds to ring[(outputPosition + i) mod n]; cut as in analyze().
    const int ringEnd = n - outputPosition_;
    auto run = [&](int from, int to) {
        const int shift = from < ringEnd ? outputPosition_ : -ringEnd;
        if (from < peak) {
            // Subtracting undoes the sign flip of the folded part.
            for (int i = from; i < to; ++i)
                ring[shift + i] -= frame[m - peak + i] * w[i];
        } else {
            for (int i = from; i < to; ++i)
                ring[shift + i] += frame[i - peak] * w[i];
        }
    };
    const int firstCut = std::min(ringEnd, peak);
    const int secondCut = std::max(ringEnd, peak);
    run(0, firstCut);
    run(firstCut, secondCut);
    run(secondCut, n);
}

void Stft::readOutput(float* const* channels, int count)
{
    // At most two runs: up to the ring's end, then from its start.
    for (int done = 0; done < count;) {
        const int run = std::min(count - done, blockLength_ - outputPosition_);
        float* weights = weightRing_.data() + outputPosition_;
        for (int c = 0; c < synthesisChannelCount_; ++c) {
            float* accumulator = outputAccumulator_.data() + c * blockLength_ + outputPosition_;
            float* output = channels[c] + done;
            for (int i = 0; i < run; ++i)
                output[i] = accumulator[i] / weights[i];
            std::fill(accumulator, accumulator + run, 0.0f);
        }
        // Reset only after the channel loop, because every channel divides by these weights. The
        // floor, unlike zero, keeps the division defined where no frame has added weight.
        std::fill(weights, weights + run, weightFloor_);
        done += run;
        outputPosition_ += run;
        if (outputPosition_ == blockLength_)
            outputPosition_ = 0;
    }
}

// Places the weights exactly where synthesize() adds the samples: with n = 8 and output position
// 6, weights 0 and 1 go to entries 6 and 7, and weights 2 to 7 wrap to entries 0 to 5.
void Stft::addWindowWeights()
{
    const int n = blockLength_;
    const float* weights = frameWeights_.data();
    float* ring = weightRing_.data();
    const int ringEnd = n - outputPosition_;
    for (int i = 0; i < ringEnd; ++i)
        ring[outputPosition_ + i] += weights[i];
    for (int i = ringEnd; i < n; ++i)
        ring[i - ringEnd] += weights[i];
}

} // namespace glimmerhorn
