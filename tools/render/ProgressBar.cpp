/*
 * Draws a progress bar on one terminal line, returning to its start with '\r' before each redraw.
 * shown_ holds the last percentage drawn, so update() can be called often and prints only when the
 * whole percent changes. finish() blanks the line and resets shown_ to -1.
 */
#include "tools/render/ProgressBar.h"

#include <algorithm>

namespace glimmerhorn::render {

namespace {

constexpr int kWidth = 40;

// Capping done at total keeps the result within 0 to 100, which line() relies on for its padding.
int percentOf(uint64_t done, uint64_t total)
{
    if (total == 0)
        return 100;
    // In floating point: done × 100 would overflow for huge counts.
    return static_cast<int>(static_cast<double>(std::min(done, total)) * 100.0 /
                            static_cast<double>(total));
}

} // namespace

std::string ProgressBar::line(uint64_t done, uint64_t total)
{
    const int percent = percentOf(done, total);
    // Rounds down: 33 percent gives 13 of the 40 cells.
    const int filled = percent * kWidth / 100;
    std::string text = "glimmerhorn-render: [";
    text.append(static_cast<size_t>(filled), '#');
    text.append(static_cast<size_t>(kWidth - filled), '.');
    text += "] ";
    const std::string number = std::to_string(percent);
    // Pads the number to three places, so each line has the same length and fully covers the one
    // before.
    text.append(3 - number.size(), ' ');
    text += number + "%";
    return text;
}

void ProgressBar::update(uint64_t done, uint64_t total)
{
    if (stream_ == nullptr)
        return;
    const int percent = percentOf(done, total);
    if (percent == shown_)
        return;
    shown_ = percent;
    std::fprintf(stream_, "\r%s", line(done, total).c_str());
    std::fflush(stream_);
}

void ProgressBar::finish()
{
    if (stream_ == nullptr || shown_ < 0)
        return;
    // The width of any line will do, as all are equally long.
    const std::string blank(line(0, 1).size(), ' ');
    std::fprintf(stream_, "\r%s\r", blank.c_str());
    std::fflush(stream_);
    shown_ = -1;
}

} // namespace glimmerhorn::render
