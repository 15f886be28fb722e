/*
 * Pushes the input through the driver block by block and hands the output to a sink, adding as
 * many silent frames at the end as the processor delays. Both channels must be equally long,
 * because the length is taken from the left one. The latency is read once after activation, and
 * the total and the skip are fixed from it.
 */
#include "tools/render/Renderer.h"

#include "tools/render/TransportClock.h"

#include <algorithm>
#include <vector>

namespace glimmerhorn::render {

RenderResult render(kit::PluginDriver& driver, const StereoAudio& input,
                    const RenderSettings& settings, const OutputSink& output,
                    const ProgressSink& progress)
{
    driver.activate();
    RenderResult result;
    result.latency = driver.getLatency();

    const uint64_t inputFrames = input.frames();
    const uint64_t latency = result.latency;
    const uint64_t total = inputFrames + latency; // the tail is flushed with silence
    const uint64_t skip = settings.keepLatency ? 0 : latency;
    const uint32_t block = driver.getBufferSize();
    const TransportClock clock(driver.getSampleRate(), settings.tempo);

    std::vector<float> inLeft(block), inRight(block), outLeft(block), outRight(block);
    const float* inputs[2] = {inLeft.data(), inRight.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};

    // With 1000 input frames, latency 100 and block 512, total is 1100 and the blocks are 512, 512
    // and 76; dropping 100 leaves 1000 output frames.
    for (uint64_t done = 0; done < total;) {
        const auto frames = static_cast<uint32_t>(std::min<uint64_t>(block, total - done));
        // The comparison comes first because inputFrames - done would wrap around once done has
        // passed the input's end.
        const auto available = static_cast<size_t>(
            done < inputFrames ? std::min<uint64_t>(frames, inputFrames - done) : 0);
        std::copy_n(input.left.begin() + static_cast<std::ptrdiff_t>(done), available,
                    inLeft.begin());
        std::copy_n(input.right.begin() + static_cast<std::ptrdiff_t>(done), available,
                    inRight.begin());
        std::fill(inLeft.begin() + static_cast<std::ptrdiff_t>(available), inLeft.end(), 0.0f);
        std::fill(inRight.begin() + static_cast<std::ptrdiff_t>(available), inRight.end(), 0.0f);

        driver.setTimePosition(clock.at(done));
        driver.run(inputs, outputs, frames);

        // Drop what falls inside the skipped latency.
        const uint64_t from = done < skip ? std::min<uint64_t>(skip - done, frames) : 0;
        const auto keep = static_cast<size_t>(frames - from);
        // When the latency exceeds a block, whole blocks are dropped and the sink is not called
        // for them.
        if (keep > 0) {
            result.error = output(outLeft.data() + from, outRight.data() + from, keep);
            if (!result.error.empty())
                return result;
            result.outputFrames += keep;
        }
        done += frames;
        if (progress)
            progress(done, total);
    }
    return result;
}

} // namespace glimmerhorn::render
