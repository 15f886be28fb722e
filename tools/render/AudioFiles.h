// Reading the input and writing the output through libsndfile.
#pragma once

#include "tools/render/StereoAudio.h"

#include <sndfile.h>

#include <optional>
#include <string>
#include <vector>

namespace glimmerhorn::render {

// Any file libsndfile reads, mono (copied to both channels) or stereo, at its own rate.
// Empty on success.
std::string readAudioFile(const std::string& path, StereoAudio& audio);

// The libsndfile format for an output file name's extension (.wav, .flac, .aif, .aiff, any
// case), or nothing when the extension names no supported format.
std::optional<int> outputFormatFor(const std::string& path);

// A stereo output that appears under its name only when complete: frames go to a temporary
// file in the same folder, which commit() renames over the target. Destroying the object
// without a successful commit() removes the temporary file and leaves the target untouched.
class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // All return an empty string on success, else the reason.
    std::string open(const std::string& path, int format, double sampleRate);
    std::string write(const float* left, const float* right, size_t frames);
    std::string commit();

  private:
    void discard();

    std::string path_;
    std::string temporaryPath_;
    SNDFILE* file_ = nullptr;
    std::vector<float> interleaved_;
};

} // namespace glimmerhorn::render
