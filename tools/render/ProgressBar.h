// A one-line progress bar redrawn in place on a terminal.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace glimmerhorn::render {

class ProgressBar {
  public:
    // Draws nothing when stream is null.
    explicit ProgressBar(std::FILE* stream) : stream_(stream) {}
    ~ProgressBar() { finish(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Redraws only when the shown percentage changes.
    void update(uint64_t done, uint64_t total);
    // Clears the line so that later messages start on a clean one.
    void finish();

    // The text of the bar, without the carriage return.
    static std::string line(uint64_t done, uint64_t total);

  private:
    std::FILE* stream_;
    int shown_ = -1;
};

} // namespace glimmerhorn::render
