/*
 * Turns parameter values into the short strings shown under the knobs, and converts the editor
 * scale to and from text. Each builder fills a ValueText with a string and a bright flag, taking
 * either a fixed wording or a number from formatFixed with a unit appended. Near-zero values are
 * tested before formatting, so rounding can't yield texts such as "-0.0 dB". The functions share
 * no state. Callers get the running flag for the LFO texts from lfoRunning.
 */
#include "ui/ValueText.h"

#include "ui/Parameters.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace glimmerhorn {

namespace {

void copyText(ValueText& out, const char* text)
{
    std::snprintf(out.text, sizeof out.text, "%s", text);
}

// A fixed-point number followed by a unit.
void numberWithUnit(ValueText& out, double value, int decimals, bool forceSign, const char* unit)
{
    // The returned length is at most the buffer size less one, so the unit always has room for at
    // least its terminator; a unit that doesn't fit is cut short.
    const std::size_t n = formatFixed(out.text, sizeof out.text, value, decimals, forceSign);
    std::snprintf(out.text + n, sizeof out.text - n, "%s", unit);
}

} // namespace

std::size_t formatFixed(char* out, std::size_t size, double value, int decimals, bool forceSign)
{
    if (size == 0)
        return 0;
    char buffer[64];
    char* p = buffer;
    // signbit rather than a comparison, so negative zero gets no '+' in front of the '-' that
    // to_chars writes.
    if (forceSign && !std::signbit(value))
        *p++ = '+';
    const auto result =
        std::to_chars(p, buffer + sizeof buffer - 1, value, std::chars_format::fixed, decimals);
    // to_chars writes no terminator and fails when the digits don't fit; then only the sign, if
    // any, is kept.
    const char* end = result.ec == std::errc() ? result.ptr : p;
    std::size_t length = static_cast<std::size_t>(end - buffer);
    if (length > size - 1)
        length = size - 1;
    std::memcpy(out, buffer, length);
    out[length] = '\0';
    return length;
}

PitchTexts pitchTexts(float cents)
{
    PitchTexts t;
    const bool set = std::fabs(cents) >= 0.05f;
    // Halves round away from zero: 1250 cents is 13 semitones less 50 cents.
    const float semitones = std::round(0.01f * cents);
    // NaN can't be cast to int, so it counts as 0 semitones.
    const int n = std::isfinite(semitones) ? static_cast<int>(semitones) : 0;
    if (n != 0)
        std::snprintf(t.semitones.text, sizeof t.semitones.text, "%+d st", n);
    else
        copyText(t.semitones, "0 st");
    // Judged on the whole pitch, not on n: 30 cents shows a bright "0 st" beside "+30 ct".
    t.semitones.bright = set;

    float rest = cents - 100.0f * static_cast<float>(n);
    // Negated so that NaN also becomes 0 and never reaches the int cast below.
    if (!(std::fabs(rest) >= 0.05f))
        rest = 0.0f;
    if (rest != 0.0f) {
        const float whole = std::round(rest);
        // A decimal appears only when it matters: 30.02 gives "+30 ct", 30.4 gives "+30.4 ct".
        if (std::fabs(rest - whole) >= 0.05f)
            numberWithUnit(t.cents, static_cast<double>(rest), 1, true, " ct");
        else
            std::snprintf(t.cents.text, sizeof t.cents.text, "%+d ct", static_cast<int>(whole));
    } else {
        copyText(t.cents, "0 ct");
    }
    t.cents.bright = rest != 0.0f;
    return t;
}

ValueText volumeText(float decibels)
{
    ValueText t;
    // NaN fails this comparison too and reads as "-inf dB".
    if (!(decibels > -59.95f))
        copyText(t, "-inf dB");
    else if (std::fabs(decibels) >= 0.05f)
        numberWithUnit(t, static_cast<double>(decibels), 1, true, " dB");
    else
        copyText(t, "0.0 dB");
    // The bottom of the range is a setting too, so "-inf dB" is bright.
    t.bright = !(std::fabs(decibels) < 0.05f);
    return t;
}

bool lfoRunning(float amountCents, float rateHz, bool synced)
{
    return amountCents >= 0.5f && (synced || rateHz >= 0.005f);
}

ValueText lfoAmountText(float amountCents, bool running)
{
    ValueText t;
    numberWithUnit(t, static_cast<double>(amountCents * 0.01f), 2, false, " st");
    t.bright = running;
    return t;
}

int divisionIndex(float division)
{
    // Adding a half and truncating rounds to nearest: 6.4 gives 6, 6.5 gives 7. Both range checks
    // come before the cast, so NaN and huge values never reach it.
    const float shifted = division + 0.5f;
    if (!(shifted >= 0.0f))
        return 0;
    if (shifted >= static_cast<float>(kDivisionCount - 1))
        return kDivisionCount - 1;
    return static_cast<int>(shifted);
}

ValueText lfoRateText(float rateHz, float division, bool synced, bool running)
{
    ValueText t;
    const auto rate = static_cast<double>(rateHz);
    if (synced)
        copyText(t, kDivisionLabels[divisionIndex(division)]);
    else if (rate >= 0.005)
        numberWithUnit(t, rate, rate < 10.0 ? 2 : 1, false, " Hz");
    else
        copyText(t, "0 Hz");
    t.bright = running;
    return t;
}

void formatScale(char (&out)[24], float scale)
{
    formatFixed(out, sizeof out, static_cast<double>(scale), 3);
}

double parseScale(const char* text)
{
    if (text == nullptr)
        return 0.0;
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')
        ++text;
    // from_chars accepts neither leading blanks nor a '+', so both are skipped by hand.
    if (*text == '+')
        ++text;
    double value = 0.0;
    const auto result = std::from_chars(text, text + std::strlen(text), value);
    // from_chars also reads "inf" and "nan", which the finite test turns into 0. Text after the
    // number is ignored.
    if (result.ec != std::errc() || !std::isfinite(value))
        return 0.0;
    return value;
}

} // namespace glimmerhorn
