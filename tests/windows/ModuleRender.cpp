/*
 * Drives a plug-in module through one fixed session and stores or reloads the outcome as three
 * files in a folder. renderThroughModule loads the module, takes the default state, sends
 * parameter changes with the first block, streams the generated signal through in uneven blocks
 * and takes the state again. Its error string decides whether the rest of a Rendering counts.
 * writeRendering and readRendering share one layout, two raw state chunks and one file of
 * interleaved floats, so a change to one needs the same change in the other.
 */
#include "tests/windows/ModuleRender.h"

#include "tests/support/vst3/PluginHost.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

namespace moduleparity {

namespace {

using namespace vst3host;

// The phase steps in testSignal are worked out for this rate, so a new rate needs new steps.
constexpr double kSampleRate = 44100.0;
// No entry of the block table in renderThroughModule may be larger than this.
constexpr int32 kMaxBlock = 512;
// Well past the latency (one engine block plus 50 ms) and one period of the 1 Hz LFO.
constexpr size_t kFrames = 44100;

// Host identifiers: the binding's three hidden parameters come first.
constexpr ParamID kMid = 3;
constexpr ParamID kSideL = 4;
constexpr ParamID kSideR = 5;
constexpr ParamID kMidLfoAmount = 18;
constexpr ParamID kSideRVolume = 23;

// Integer arithmetic only: both builds must feed bit-identical input, whatever their maths
// libraries do. A sawtooth per channel at different pitches (so that mid and side both carry
// a signal) plus a little noise.
StereoBuffer testSignal()
{
    // The 32-bit phases wrap by themselves. Read as signed and scaled, they give a ramp from -1 up
    // to 1: the left phase gains about 0.00998 a frame and so repeats about every 200.5 frames.
    StereoBuffer signal(kFrames);
    uint32_t phaseLeft = 0;
    uint32_t phaseRight = 0;
    uint32_t noise = 12345;
    constexpr uint32_t stepLeft = 21425903u;  // 220 Hz at 44.1 kHz in 2^32 units
    constexpr uint32_t stepRight = 32138855u; // 330 Hz
    constexpr float scale = 1.0f / 2147483648.0f;
    for (size_t i = 0; i < kFrames; ++i) {
        phaseLeft += stepLeft;
        phaseRight += stepRight;
        noise = noise * 1664525u + 1013904223u;
        const float n = static_cast<float>(static_cast<int32_t>(noise)) * scale;
        signal.left[i] =
            0.4f * static_cast<float>(static_cast<int32_t>(phaseLeft)) * scale + 0.05f * n;
        // The noise is added on the left and subtracted here, so it cancels in the sum of the
        // channels and stays in their difference.
        signal.right[i] =
            0.3f * static_cast<float>(static_cast<int32_t>(phaseRight)) * scale - 0.05f * n;
    }
    return signal;
}

bool writeFile(const std::string& path, const void* data, size_t size)
{
    // Binary mode matters on Windows, where text mode would alter newline bytes inside chunks and
    // samples.
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = std::fwrite(data, 1, size, file) == size;
    // fclose comes first so that the file is closed even after a short write. It also flushes
    // buffered bytes, so its failure counts as a failed write.
    return std::fclose(file) == 0 && ok;
}

bool readFile(const std::string& path, std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    bytes.clear();
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, got);
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

} // namespace

Rendering renderThroughModule(const std::string& modulePath)
{
    Rendering result;
    LoadedModule module(modulePath);
    if (!module.loaded()) {
        result.error = "cannot load " + modulePath + ": " + module.error();
        return result;
    }
    IPluginFactory* factory = module.getFactory();
    if (factory == nullptr) {
        result.error = "GetPluginFactory returned nothing";
        return result;
    }
    {
        // The inner scope destroys the plug-in instance before the factory is released, while the
        // module object lives until the function returns.
        PluginInstance plugin(*factory);
        if (!plugin.ok()) {
            result.error = "the component or controller could not be created";
        } else {
            result.defaultChunk = plugin.componentState();

            // ModuleParityTest expects the changed chunk to differ from the default one, so these
            // values must not all equal the defaults.
            ParameterChanges changes;
            changes.add(kMid, 0, plugin.normalised(kMid, 700.0));
            changes.add(kSideL, 0, plugin.normalised(kSideL, -512.3));
            changes.add(kSideR, 0, plugin.normalised(kSideR, 1200.0));
            changes.add(kMidLfoAmount, 0, plugin.normalised(kMidLfoAmount, 300.0));
            changes.add(kSideRVolume, 0, plugin.normalised(kSideRVolume, -6.0));

            const StereoBuffer input = testSignal();
            StereoBuffer output(kFrames);
            if (!plugin.start(kSampleRate, kMaxBlock)) {
                result.error = "the processor did not start";
            } else {
                // Uneven block sizes, as hosts deliver them.
                constexpr int32 blocks[] = {512, 1, 100, 256, 257, 37, 480};
                size_t offset = 0;
                for (size_t b = 0; offset < kFrames && result.error.empty(); ++b) {
                    // The table adds up to 1643 frames. After 26 rounds and six more blocks 219 of
                    // the 44100 frames are left, so the last 480 is cut to 219.
                    const auto frames = static_cast<int32>(std::min<size_t>(
                        static_cast<size_t>(blocks[b % std::size(blocks)]), kFrames - offset));
                    if (plugin.process(input, output, offset, frames,
                                       b == 0 ? &changes : nullptr) != kResultOk)
                        result.error = "process failed";
                    offset += static_cast<size_t>(frames);
                }
                plugin.stop();
            }
            // Also reached when starting or processing failed, so chunk and audio are filled in
            // beside an error.
            result.changedChunk = plugin.componentState();
            result.left = std::move(output.left);
            result.right = std::move(output.right);
        }
    }
    factory->release();
    return result;
}

bool writeRendering(const Rendering& rendering, const std::string& folder, std::string& error)
{
    std::vector<float> interleaved;
    interleaved.reserve(rendering.left.size() * 2);
    // Indexes the right channel by the left one's length, so right must be at least as long.
    for (size_t i = 0; i < rendering.left.size(); ++i) {
        interleaved.push_back(rendering.left[i]);
        interleaved.push_back(rendering.right[i]);
    }
    const bool ok =
        writeFile(folder + "/default-chunk.bin", rendering.defaultChunk.data(),
                  rendering.defaultChunk.size()) &&
        writeFile(folder + "/changed-chunk.bin", rendering.changedChunk.data(),
                  rendering.changedChunk.size()) &&
        writeFile(folder + "/audio.f32", interleaved.data(), interleaved.size() * sizeof(float));
    if (!ok)
        error = "cannot write the rendering into " + folder;
    return ok;
}

bool readRendering(const std::string& folder, Rendering& rendering, std::string& error)
{
    std::string audio;
    if (!readFile(folder + "/default-chunk.bin", rendering.defaultChunk) ||
        !readFile(folder + "/changed-chunk.bin", rendering.changedChunk) ||
        !readFile(folder + "/audio.f32", audio)) {
        error = "cannot read the rendering in " + folder;
        return false;
    }
    // Little-endian floats on both targets.
    const size_t frames = audio.size() / (2 * sizeof(float));
    rendering.left.resize(frames);
    rendering.right.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
        // The string holds plain bytes, so each float is copied out instead of being read through
        // a cast pointer. Frame 1 has its left sample at byte 8 and its right one at byte 12.
        std::memcpy(&rendering.left[i], audio.data() + (2 * i) * sizeof(float), sizeof(float));
        std::memcpy(&rendering.right[i], audio.data() + (2 * i + 1) * sizeof(float), sizeof(float));
    }
    return true;
}

} // namespace moduleparity
