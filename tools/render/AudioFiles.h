// Reading the input and writing the output through libsndfile.
#pragma once

#include "tools/render/StereoAudio.h"

#include <sndfile.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace glimmerhorn::render {

// The sample rates the plug-in accepts. A file at any other rate is refused before anything
// is allocated for it: a damaged header can claim billions of frames per second.
constexpr int kLowestSampleRate = 1000;
constexpr int kHighestSampleRate = 1536000;

struct AudioReadResult {
    std::string error;   // nothing was read
    std::string warning; // the file ended early or broke off; what came before it was read

    bool ok() const { return error.empty(); }
};

// Any file libsndfile reads, mono (copied to both channels) or stereo, at its own rate.
AudioReadResult readAudioFile(const std::string& path, StereoAudio& audio);

// "1 frame", "2 frames".
std::string frameCount(uint64_t frames);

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
    std::string writeError() const;

    // libsndfile writes through these, so that the system's reason for a failed write
    // (a full disk, a file size limit) reaches the user; its own text says "No Error" then.
    static sf_count_t fileLength(void* self);
    static sf_count_t seek(sf_count_t offset, int whence, void* self);
    static sf_count_t read(void* data, sf_count_t bytes, void* self);
    static sf_count_t write(const void* data, sf_count_t bytes, void* self);
    static sf_count_t tell(void* self);

    std::string path_;
    std::string temporaryPath_;
    int fd_ = -1;
    int writeErrno_ = 0;
    SNDFILE* file_ = nullptr;
    std::vector<float> interleaved_;
};

} // namespace glimmerhorn::render
