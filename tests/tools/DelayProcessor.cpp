/*
 * Implements a two-channel delay whose output is its input, a fixed number of frames later, times
 * a gain. The test sets the latency in the static log before a processor is created; the
 * constructor reads it and empties the recorded lists, and each run() adds one entry to both. The
 * log is shared by all processors, so its records make sense for one at a time.
 */
#include "tests/tools/DelayProcessor.h"

namespace testsupport {

uint32_t DelayProcessorLog::latency = 0;
std::vector<kit::TimePosition> DelayProcessorLog::positions;
std::vector<uint32_t> DelayProcessorLog::blockSizes;

namespace {

class DelayProcessor : public kit::Plugin {
  public:
    // The latency is copied, so changing the log later does not affect a processor that already
    // exists.
    DelayProcessor() : kit::Plugin(1, 0), latency_(DelayProcessorLog::latency)
    {
        DelayProcessorLog::positions.clear();
        DelayProcessorLog::blockSizes.clear();
        setLatency(latency_);
    }

  protected:
    const char* getName() const override { return "Delay"; }
    const char* getLabel() const override { return "Delay"; }
    const char* getMaker() const override { return "Tests"; }
    const char* getLicense() const override { return "ISC"; }
    uint32_t getVersion() const override { return 1; }
    int64_t getUniqueId() const override { return 1; }

    void initParameter(uint32_t, kit::Parameter& parameter) override
    {
        parameter.symbol = "gain";
        parameter.ranges = {1.0f, 0.0f, 2.0f};
    }
    float getParameterValue(uint32_t) const override { return gain_; }
    void setParameterValue(uint32_t, float value) override { gain_ = value; }

    void activate() override
    {
        // One slot more than the latency, because each frame is written before the oldest is read.
        // With latency 2 there are 3 slots: after writing slot 0, slot 1 holds the sample from two
        // frames ago. With latency 0 the single slot gives back the sample just written.
        for (auto& ring : rings_)
            ring.assign(latency_ + 1, 0.0f);
        position_ = 0;
    }

    void run(const float** inputs, float** outputs, uint32_t frames) override
    {
        DelayProcessorLog::positions.push_back(getTimePosition());
        DelayProcessorLog::blockSizes.push_back(frames);
        for (uint32_t f = 0; f < frames; ++f) {
            for (size_t c = 0; c < 2; ++c) {
                std::vector<float>& ring = rings_[c];
                ring[position_] = inputs[c][f];
                outputs[c][f] = gain_ * ring[(position_ + 1) % ring.size()];
            }
            // Both rings have the same length, so one position serves both and moves on only after
            // both channels are done.
            position_ = (position_ + 1) % rings_[0].size();
        }
    }

  private:
    uint32_t latency_;
    float gain_ = 1.0f;
    std::vector<float> rings_[2];
    size_t position_ = 0;
};

} // namespace

std::unique_ptr<kit::Plugin> createDelayProcessor()
{
    return std::make_unique<DelayProcessor>();
}

} // namespace testsupport
