/*
 * Computes the signal sample by sample as a function of time: the chord and the melody note are
 * looked up from t, and pad, bass and pluck are added into a pair of double buffers through
 * addPanned(). A second pass finds the largest sample of either side and scales both by the same
 * factor while converting to float, which keeps the stereo balance.
 */
#include "tools/render/TestSignal.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace glimmerhorn::render {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kChordSeconds = 1.5;
constexpr double kNoteSeconds = 0.25; // eighth notes at 120 BPM
constexpr double kPeak = 0.5;         // about -6 dBFS

struct Chord {
    std::array<int, 4> notes;  // MIDI note numbers of the pad
    std::array<int, 4> melody; // arpeggio, repeated over the chord
};

// C, A minor, F, G.
constexpr std::array<Chord, 4> kChords = {{
    {{48, 52, 55, 60}, {72, 76, 79, 76}},
    {{45, 52, 57, 60}, {69, 72, 76, 81}},
    {{48, 53, 57, 60}, {77, 72, 69, 72}},
    {{47, 50, 55, 62}, {74, 79, 83, 79}},
}};
// Pad notes alternate between the sides.
constexpr std::array<double, 4> kPadPan = {-0.7, 0.7, -0.35, 0.35};

// Equal temperament around note 69 at 440 Hz; 12 notes more doubles the frequency, so 81 gives 880
// Hz.
double frequencyOf(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// Rises over 40 ms, falls over the last 80 ms of the span.
double padEnvelope(double t, double span)
{
    // With a span of 1.5 s, t = 0.02 and t = 1.46 both give 0.5.
    return std::min({1.0, t / 0.04, std::max(0.0, (span - t) / 0.08)});
}

// Pan runs from -1, left only, to 1, right only; at 0 both sides get about 0.707 of the value, so
// the summed power stays constant.
void addPanned(double value, double pan, double& left, double& right)
{
    const double angle = (pan + 1.0) * kPi / 4.0; // equal power
    left += value * std::cos(angle);
    right += value * std::sin(angle);
}

} // namespace

StereoAudio makeTestSignal(double sampleRate)
{
    StereoAudio audio;
    audio.sampleRate = sampleRate;
    // 1.5 s times 4 chords at 48000 Hz makes 288000 frames.
    const auto frames = static_cast<size_t>(kChordSeconds * kChords.size() * sampleRate);
    audio.left.resize(frames);
    audio.right.resize(frames);

    std::vector<double> left(frames), right(frames);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        const auto chordIndex =
            std::min(static_cast<size_t>(t / kChordSeconds), kChords.size() - 1);
        const Chord& chord = kChords[chordIndex];
        const double inChord = t - static_cast<double>(chordIndex) * kChordSeconds;
        const double pad = padEnvelope(inChord, kChordSeconds);

        for (size_t n = 0; n < chord.notes.size(); ++n) {
            const double f = frequencyOf(chord.notes[n]);
            // A slightly different tuning per side gives the pad some width.
            const double detune = n % 2 == 0 ? 0.998 : 1.002;
            double tone = 0.0;
            for (int h = 1; h <= 3; ++h)
                tone += std::sin(2.0 * kPi * f * detune * h * t) / (h * h);
            addPanned(0.18 * pad * tone, kPadPan[n], left[i], right[i]);
        }

        // The phase runs on t across chords; the pad envelope, near zero at the boundary, hides
        // the jump in frequency.
        const double bass = std::sin(2.0 * kPi * frequencyOf(chord.notes[0] - 12) * t);
        addPanned(0.35 * pad * bass, 0.0, left[i], right[i]);

        const auto step = static_cast<size_t>(inChord / kNoteSeconds);
        const double inNote = inChord - static_cast<double>(step) * kNoteSeconds;
        // A chord holds six steps but four melody notes, so steps 4 and 5 repeat notes 0 and 1.
        const double f = frequencyOf(chord.melody[step % chord.melody.size()]);
        double pluck = 0.0;
        for (int h = 1; h <= 7; h += 2) // odd harmonics: a soft square
            pluck += std::sin(2.0 * kPi * f * h * inNote) / h;
        const double pluckEnvelope = std::min(1.0, inNote / 0.003) * std::exp(-inNote / 0.12);
        addPanned(0.25 * pluckEnvelope * pluck, 0.2, left[i], right[i]);
    }

    double peak = 0.0;
    for (size_t i = 0; i < frames; ++i)
        peak = std::max({peak, std::abs(left[i]), std::abs(right[i])});
    // A silent or empty signal keeps a scale of 1 instead of dividing by zero.
    const double scale = peak > 0.0 ? kPeak / peak : 1.0;
    for (size_t i = 0; i < frames; ++i) {
        audio.left[i] = static_cast<float>(left[i] * scale);
        audio.right[i] = static_cast<float>(right[i] * scale);
    }
    return audio;
}

} // namespace glimmerhorn::render
