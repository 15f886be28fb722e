// What the end-to-end renderer tests share: a fresh folder per test, running the built
// program, and sound files written and read back through libsndfile.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// A new empty folder, removed with everything in it when the object goes.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    // Names of the entries, sorted.
    std::vector<std::string> entries() const;

  private:
    std::filesystem::path path_;
};

struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs glimmerhorn-render with these arguments, in the given folder. A file size limit other
// than 0 makes every write beyond that many bytes fail, as on a full disk.
ProgramRun runRender(const std::vector<std::string>& args, const TempFolder& folder,
                     uint64_t fileSizeLimit = 0);

struct Sound {
    int sampleRate = 48000;
    int channels = 2;
    int format = 0;             // libsndfile format, when read back
    std::vector<float> samples; // interleaved

    size_t frames() const { return samples.size() / static_cast<size_t>(channels); }
    float at(size_t frame, int channel) const
    {
        return samples[frame * static_cast<size_t>(channels) + static_cast<size_t>(channel)];
    }
};

// Two sines of different pitch per channel, with a slow fade-in, for frames frames.
Sound makeSound(int sampleRate, int channels, size_t frames);
void writeSound(const std::string& path, const Sound& sound, int format);
// Fails the current test if the file cannot be read.
Sound readSound(const std::string& path);
std::string readBytes(const std::string& path);

// Largest difference between a rendered stereo sound and an input of one or two channels
// (a mono input stands for both channels), with the output shifted later by offset frames.
float maxDifference(const Sound& output, const Sound& input, size_t offset = 0);

} // namespace testsupport
