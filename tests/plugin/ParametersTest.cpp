// What the processor declares to a host: parameters, divisions, states, identity, ports,
// and how parameter values are stored.
#include "plugin/Parameters.h"
#include "tests/plugin/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

using glimmerhorn::ParameterKind;
using testsupport::Host;

namespace {

// The per-voice names and symbols follow one rule; a slip in the table breaks it.
struct VoiceBlockNaming {
    // Index of the block's Mid parameter; Side L and Side R must follow directly, as the test
    // reads first + 0, + 1 and + 2.
    int first;
    const char* nameSuffix;
    const char* symbolSuffix;
};

// Six blocks of three voices make 18 of the 22 parameters. The gaps, 3 to 5 and 21, are the link
// and invert switches, which belong to no single voice and so follow no naming rule.
const VoiceBlockNaming kBlocks[] = {
    {0, " Pitch", ""},
    {6, " LFO Rate", "_lfo_rate"},
    {9, " LFO Sync Rate", "_lfo_div"},
    {12, " LFO Sync", "_lfo_sync"},
    {15, " LFO Amount", "_lfo_amount"},
    {18, " Volume", "_volume"},
};
// The position here is the offset within a block, so this list and kVoiceSymbols must keep the
// same order.
const char* const kVoiceNames[] = {"Mid", "Side L", "Side R"};
const char* const kVoiceSymbols[] = {"mid", "side_l", "side_r"};

} // namespace

TEST(Parameters, PerVoiceNamesAndSymbolsFollowVoiceOrder)
{
    Host host(48000.0);
    // Stops the test at once on a wrong count, since the loops below read parameters by fixed
    // index.
    ASSERT_EQ(host.driver.getParameterCount(), 22u);
    for (const VoiceBlockNaming& block : kBlocks) {
        for (int v = 0; v < 3; ++v) {
            const kit::Parameter& p =
                host.driver.getParameter(static_cast<uint32_t>(block.first + v));
            // For example, block 9 with v = 1 is index 10, expected as "Side L LFO Sync Rate" with
            // the symbol "side_l_lfo_div".
            EXPECT_EQ(p.name, std::string(kVoiceNames[v]) + block.nameSuffix);
            EXPECT_EQ(p.symbol, std::string(kVoiceSymbols[v]) + block.symbolSuffix);
            // The lookup has to lead back to the same index, so a symbol used twice would fail for
            // at least one of its holders.
            EXPECT_EQ(host.driver.findParameter(p.symbol), block.first + v);
        }
    }
}

TEST(Parameters, DeclarationsAsHostsSeeThem)
{
    // index, name, short name, unit, hints, min, max, default (one row per kind of parameter)
    struct Row {
        uint32_t index;
        const char* name;
        const char* shortName;
        const char* unit;
        uint32_t hints;
        // Compared exactly further down, which works because the bounds and defaults in the rows
        // are whole numbers that a float holds without rounding.
        float min, max, def;
    };
    const Row rows[] = {
        {0, "Mid Pitch", "Mid", "ct", 1, -2400, 2400, 0},
        {2, "Side R Pitch", "Side R", "ct", 1, -2400, 2400, 0},
        {3, "Link Side L-R", "Link LR", "", 7, 0, 1, 1},
        {4, "Link Mid-Side L", "Link ML", "", 7, 0, 1, 0},
        {5, "Link Mid-Side R", "Link MR", "", 7, 0, 1, 0},
        {7, "Side L LFO Rate", "", "Hz", 1, 0, 40, 1},
        {11, "Side R LFO Sync Rate", "", "", 5, 0, 12, 6},
        {12, "Mid LFO Sync", "", "", 7, 0, 1, 0},
        {16, "Side L LFO Amount", "", "ct", 1, 0, 1200, 0},
        {20, "Side R Volume", "", "dB", 1, -60, 19, 0},
        {21, "Invert Side L-R", "Invert LR", "", 7, 0, 1, 0},
    };
    Host host(48000.0);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const kit::Parameter& p = host.driver.getParameter(r.index);
        EXPECT_EQ(p.name, r.name);
        EXPECT_EQ(p.shortName, r.shortName);
        EXPECT_EQ(p.unit, r.unit);
        EXPECT_EQ(p.hints, r.hints);
        EXPECT_EQ(p.ranges.min, r.min);
        EXPECT_EQ(p.ranges.max, r.max);
        EXPECT_EQ(p.ranges.def, r.def);
    }

    // Every parameter: switches 7, sync rates 5, the rest 1; the table's kinds agree; a fresh
    // processor reports the declared defaults; only the sync rates carry an enumeration.
    std::set<std::string> symbols;
    for (uint32_t i = 0; i < 22; ++i) {
        const kit::Parameter& p = host.driver.getParameter(i);
        const glimmerhorn::ParameterInfo& info = glimmerhorn::parameterInfo(static_cast<int>(i));
        // The expected hints come from the table's kind, not from the index, so a parameter whose
        // kind and declared hints disagree fails here.
        const uint32_t expectedHints = info.kind == ParameterKind::Switch    ? 7u
                                       : info.kind == ParameterKind::Integer ? 5u
                                                                             : 1u;
        EXPECT_EQ(p.hints, expectedHints) << i;
        // Nothing has been set on this host yet, so the value read is the one the processor starts
        // with.
        EXPECT_EQ(host.driver.getParameterValue(i), p.ranges.def) << i;
        // Comparing the two conditions checks both directions: 9 to 11 must have entries and no
        // other index may have them.
        EXPECT_EQ(p.enumValues.values.empty(), !(i >= 9 && i <= 11)) << i;
        symbols.insert(p.symbol);
    }
    // A set drops duplicates, so a size of 22 proves that no two parameters share a symbol.
    EXPECT_EQ(symbols.size(), 22u);
}

TEST(Parameters, SyncRatesEnumerateTheTempoDivisions)
{
    // Ordered from the slowest cycle to the fastest; the position is the parameter value, so the
    // default of 6 selects "1/4". Reordering would change what a stored value means.
    const char* const labels[] = {"8 Bars", "4 Bars", "2 Bars", "1 Bar", "1/2",  "1/4D", "1/4",
                                  "1/8D",   "1/4T",   "1/8",    "1/8T",  "1/16", "1/32"};
    // Parallel to the labels, in quarter notes: "1 Bar" is 4, the dotted "1/4D" is 1.5 and the
    // triplet "1/4T" is 2/3. The comparison is exact, so the thirds must come out as the same
    // float as this division gives.
    const float quarterNotes[] = {32,   16,          8,   4,           2,    1.5f, 1,
                                  .75f, 2.0f / 3.0f, .5f, 1.0f / 3.0f, .25f, .125f};
    Host host(48000.0);
    for (uint32_t index = 9; index <= 11; ++index) {
        const kit::ParameterEnumerationValues& e = host.driver.getParameter(index).enumValues;
        EXPECT_TRUE(e.restrictedMode);
        // Must stop the test on a mismatch, because the loop indexes 13 entries and would run past
        // the end of a shorter list.
        ASSERT_EQ(e.values.size(), 13u);
        for (size_t d = 0; d < 13; ++d) {
            EXPECT_EQ(e.values[d].value, static_cast<float>(d));
            EXPECT_EQ(e.values[d].label, labels[d]);
            EXPECT_EQ(glimmerhorn::tempoDivision(static_cast<int>(d)).quarterNotesPerCycle,
                      quarterNotes[d]);
        }
    }
}

TEST(Parameters, StoredSyncRateSelectsDivisionByRounding)
{
    // The result must stay within 0 to 12 whatever is stored: 12.6 would round to 13 and is held
    // at 12, and -3 becomes 0. NaN and infinity have no integer value, and converting them
    // directly is undefined, so they need a defined result of their own: 0 and 12.
    const struct {
        float value;
        int division;
    } cases[] = {
        {6.0f, 6},
        {5.5f, 6},
        {5.49f, 5},
        {12.6f, 12},
        {12.4f, 12},
        {-3.0f, 0},
        {-0.4f, 0},
        {0.49f, 0},
        {1e9f, 12},
        {-1e9f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 12},
    };
    for (const auto& c : cases)
        EXPECT_EQ(glimmerhorn::tempoDivisionIndex(c.value), c.division) << c.value;
}

TEST(Processor, IdentityPortsAndStates)
{
    Host host(44100.0);
    kit::PluginDriver& d = host.driver;
    // The STREQ form compares characters; EXPECT_EQ on two C strings would compare their
    // addresses.
    EXPECT_STREQ(d.getName(), "Glimmerhorn");
    EXPECT_STREQ(d.getLabel(), "Glimmerhorn");
    EXPECT_STREQ(d.getDescription(), "Pitch-Shifter mit getrennter Tonhoehe und eigenem LFO fuer "
                                     "Mitte, linke und rechte Seite.");
    EXPECT_STREQ(d.getMaker(), "Quorvane");
    EXPECT_STREQ(d.getHomePage(), "");
    EXPECT_STREQ(d.getLicense(), "ISC");
    // Version and identifier are pinned as literals, so a change to either in the plug-in fails
    // here until it is made in both places.
    EXPECT_EQ(d.getVersion(), 66049u);
    EXPECT_EQ(d.getUniqueId(), 1198278705);

    ASSERT_EQ(d.getAudioInputCount(), 2u);
    ASSERT_EQ(d.getAudioOutputCount(), 2u);
    // Indexes count from 0 separately for inputs and outputs, while names and symbols count from
    // 1.
    const struct {
        bool input;
        uint32_t index;
        const char* name;
        const char* symbol;
    } ports[] = {{true, 0, "Audio Input 1", "audio_in_1"},
                 {true, 1, "Audio Input 2", "audio_in_2"},
                 {false, 0, "Audio Output 1", "audio_out_1"},
                 {false, 1, "Audio Output 2", "audio_out_2"}};
    for (const auto& p : ports) {
        const kit::AudioPort& port = d.getAudioPort(p.input, p.index);
        EXPECT_EQ(port.name, p.name);
        EXPECT_EQ(port.symbol, p.symbol);
    }

    ASSERT_EQ(d.getStateCount(), 2u);
    // The row number is the state index, so the order of the states is checked along with their
    // contents.
    const struct {
        const char* key;
        const char* def;
        const char* label;
    } states[] = {{"ui_scale", "1", "UI Scale"}, {"preset_name", "Init", "Preset Name"}};
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(d.getState(i).key, states[i].key);
        EXPECT_EQ(d.getState(i).defaultValue, states[i].def);
        EXPECT_EQ(d.getState(i).label, states[i].label);
    }
}

TEST(Processor, ParameterValuesAreStoredExactlyAsReceived)
{
    Host host(48000.0);
    // Values outside the declared range, or between the steps of a switch or sync rate, must come
    // back unchanged. Index 9 keeps 12.6 as it is, although tempoDivisionIndex turns it into
    // division 12.
    const struct {
        uint32_t index;
        float value;
    } writes[] = {{0, 5000.0f},  {3, 0.25f}, {9, 12.6f}, {9, -3.0f},
                  {18, -200.0f}, {21, 7.0f}, {6, -1.0f}, {15, 1e30f}};
    for (const auto& w : writes) {
        host.driver.setParameterValue(w.index, w.value);
        // Read back right after each write, because index 9 is written twice and the second value
        // replaces the first.
        EXPECT_EQ(host.driver.getParameterValue(w.index), w.value) << w.index;
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    host.driver.setParameterValue(1, nan);
    // NaN is unequal even to itself, so EXPECT_EQ could not confirm it.
    EXPECT_TRUE(std::isnan(host.driver.getParameterValue(1)));

    // Past the table: reads 0, writes change nothing (through the plug-in's own entry too).
    std::vector<float> before;
    // The snapshot includes the odd values written above, such as -3 at index 9 and NaN at index
    // 1.
    for (uint32_t i = 0; i < 22; ++i)
        before.push_back(host.driver.getParameterValue(i));
    // The plug-in's own entries are protected; reach them as a derived class would.
    struct Access : glimmerhorn::GlimmerhornPlugin {
        static void set(glimmerhorn::GlimmerhornPlugin& p, uint32_t i, float v)
        {
            // Naming the member through Access satisfies the protected access rule, which refuses
            // &GlimmerhornPlugin::setParameterValue even in a derived class. Access declares no
            // such member itself, so the pointer belongs to a base and can be applied to p, which
            // is not an Access object. Overriding the function in Access would break this.
            const auto entry = &Access::setParameterValue;
            (p.*entry)(i, v);
        }
        static float get(glimmerhorn::GlimmerhornPlugin& p, uint32_t i)
        {
            const auto entry = &Access::getParameterValue;
            return (p.*entry)(i);
        }
    };
    glimmerhorn::GlimmerhornPlugin& plugin = host.plugin();
    // 22 is the first index past the table, the one an off-by-one bounds check would let through.
    Access::set(plugin, 22, 3.0f);
    Access::set(plugin, 1000, 3.0f);
    EXPECT_EQ(Access::get(plugin, 22), 0.0f);
    // The largest index would become -1 if converted to a signed int, so a check against the upper
    // bound alone would miss it after such a conversion.
    EXPECT_EQ(Access::get(plugin, 0xFFFFFFFFu), 0.0f);
    for (uint32_t i = 0; i < 22; ++i) {
        const float now = host.driver.getParameterValue(i);
        // Index 1 still holds NaN, which plain equality would report as changed, so NaN before and
        // after also counts as unchanged.
        EXPECT_TRUE(now == before[i] || (std::isnan(now) && std::isnan(before[i]))) << i;
    }
}
