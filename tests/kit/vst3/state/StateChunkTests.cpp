// The state chunk against a small processor: layout, the reader's modes and failures, streams
// that deliver or take bytes in odd pieces, damaged and hostile input, and round trips.
#include "tests/kit/vst3/state/ChunkStreams.h"
#include "tests/kit/vst3/state/TinyPlugin.h"

#include "kit/PluginDriver.h"
#include "kit/vst3/state/ParameterList.h"
#include "kit/vst3/state/StateChunk.h"
#include "kit/vst3/state/StateStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace chunktest;
using kit::vst3::StateStore;

namespace {

std::string str(std::string_view view)
{
    return std::string(view);
}

// Each fixture has its own processor, store and listener, so a case starts from the defaults. The
// driver must stay declared before the store: members are built in order and the store is built
// from the driver.
struct Fixture {
    kit::PluginDriver driver{&tiny::create, 44100.0, 512};
    StateStore states{driver};
    Recorder recorder;

    bool read(const std::string& bytes)
    {
        MemorySource source(bytes);
        return kit::vst3::readStateChunk(source, states, driver, recorder);
    }
    std::string chunk() const { return kit::vst3::buildStateChunk(states, driver); }
};

// Byte order as unsigned values: 'A' is 0x41, 'a' 0x61, 'z' 0x7A and the last key starts with
// 0xC3. The comparator is part of the map's type, which must match that of entries().
const std::map<std::string, std::string, std::less<>> kDefaultStates = {
    {"Alpha", "A"}, {"alpha", "a"}, {"zeta", "z"}, {"\xC3\xA9t\xC3\xA9", "summer"}};

} // namespace

TEST(StateStore, HoldsDeclaredDefaultsInByteOrderAndIgnoresUndeclaredKeys)
{
    kit::PluginDriver driver(&tiny::create, 44100.0, 512);
    StateStore states(driver);
    EXPECT_EQ(states.entries(), kDefaultStates);
    std::vector<std::string> keys;
    for (const auto& entry : states.entries())
        keys.push_back(entry.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "alpha", "zeta", "\xC3\xA9t\xC3\xA9"}));

    // set tells whether the key was declared. A refused key must also leave no entry behind, and
    // find answers it with null, hence the assertion before the dereference.
    EXPECT_TRUE(states.set("zeta", "new"));
    EXPECT_FALSE(states.set("undeclared", "x"));
    EXPECT_FALSE(states.contains("undeclared"));
    ASSERT_NE(states.find("zeta"), nullptr);
    EXPECT_EQ(*states.find("zeta"), "new");
    EXPECT_EQ(states.find("undeclared"), nullptr);
}

TEST(StateChunk, DefaultChunkListsStatesByKeyBytesThenWrittenParameters)
{
    Fixture f;
    // Each token ends in a zero byte, so the closing 0xFE follows directly on a separator. An
    // output and a trigger are not saved, so meter and reset are missing here. mode is written as
    // 3 although its range ends at 2: the writer does not clamp. The last string needs its length
    // of 2 to keep its zero.
    const std::string expected = joinTokens({str(kStateBegin),
                                             "Alpha",
                                             "A",
                                             "alpha",
                                             "a",
                                             "zeta",
                                             "z",
                                             "\xC3\xA9t\xC3\xA9",
                                             "summer",
                                             str(kStateEnd),
                                             str(kParametersBegin),
                                             "gain",
                                             "0",
                                             "pitch",
                                             "0",
                                             "enabled",
                                             "1",
                                             "division",
                                             "2",
                                             "steps",
                                             "2",
                                             "offset",
                                             "-5",
                                             "mode",
                                             "3",
                                             str(kParametersEnd)}) +
                                 std::string("\xFE\0", 2);
    EXPECT_EQ(f.chunk(), expected);
}

TEST(StateChunk, ParameterValuesAreWrittenAsIntegersOrTwelveDigits)
{
    struct Case {
        uint32_t index;
        float value;
        const char* text;
    };
    // 123.4f is really 123.40000152587890625, and twelve significant digits of that are
    // 123.400001526; trailing zeros are dropped, so -1200.5 stays short. 3e20 lies far outside
    // pitch's range and still comes out: neither driver nor writer clamps it.
    const Case cases[] = {
        {tiny::kPitch, 123.4f, "123.400001526"},
        {tiny::kPitch, -1200.5f, "-1200.5"},
        {tiny::kPitch, 1.0f / 3.0f, "0.333333343267"},
        {tiny::kPitch, 1e-7f, "1.00000001169e-07"},
        {tiny::kPitch, 3e20f, "3.00000006012e+20"},
        {tiny::kPitch, -0.0f, "-0"},
        {tiny::kSteps, 2.5f, "3"}, // halves away from zero
        {tiny::kSteps, 2.49f, "2"},
        {tiny::kOffset, -2.5f, "-3"},
        {tiny::kEnabled, 0.6f, "1"},
        {tiny::kSteps, 1e12f, "2147483647"}, // saturated, not undefined
        {tiny::kSteps, -1e12f, "-2147483648"},
        {tiny::kSteps, std::nanf(""), "0"},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.driver.setParameterValue(c.index, c.value);
        const std::string symbol = f.driver.getParameter(c.index).symbol;
        const std::string pair = joinTokens({symbol, c.text});
        // The zero in front makes the symbol match a whole token and not the tail of another. The
        // zero that ends the pair does the same for the value: an expected 2 is not found in
        // 2147483647.
        EXPECT_NE(f.chunk().find(std::string(1, '\0') + pair), std::string::npos)
            << symbol << " " << c.value << " should read " << c.text;
    }
}

TEST(StateChunk, StrayBytesInStateValuesCannotBreakTheChunk)
{
    Fixture f;
    // The literal is in two parts because a c right after \xFF would count as another hex digit.
    // The length is given because of the zero inside.
    f.states.set("zeta", std::string("a\0b\xFF"
                                     "c",
                                     5));
    // A token that begins with 0xFE would be taken for the end mark, so leading ones have to go; a
    // later one is data. Gain follows the states in the chunk, so getting -7 back shows the reader
    // kept its place.
    f.states.set("alpha", "\xFE\xFEx\xFE");
    f.driver.setParameterValue(tiny::kGain, -7.0f);
    const std::string bytes = f.chunk();

    Fixture g;
    EXPECT_TRUE(g.read(bytes));
    EXPECT_EQ(*g.states.find("zeta"), "abc");
    EXPECT_EQ(*g.states.find("alpha"), "x\xFE");
    EXPECT_EQ(g.driver.getParameterValue(tiny::kGain), -7.0f);
}

// Each case: the tokens of a chunk, whether reading succeeds, and what the listener hears.
TEST(StateChunk, ReaderFollowsSectionsAndReportsFailures)
{
    const std::string SB(kStateBegin), SE(kStateEnd), PB(kParametersBegin), PE(kParametersEnd),
        PROGRAM(kProgram), END(kEnd);
    // events is the full list the listener must hear, in order. 'complete' closes it where reading
    // succeeds; after a failure it is absent, but values read earlier are still there.
    struct Case {
        const char* name;
        std::vector<std::string> tokens;
        bool ok;
        std::vector<std::string> events;
    };
    // Markers other than the end mark count only where a key is due. Numbers are read from the
    // front of the token: ' 12.5dB' gives 12.5, '0x10' gives 0, and '7.9' for the integer steps is
    // cut to 7, not rounded. 1e999 is not finite and becomes 0, while -99999999999 is held at
    // offset's lower end, -10. The end mark finishes a read successfully even with a section still
    // open.
    const std::vector<Case> cases = {
        {"parameters only",
         {PB, "pitch", "-1200.5", "steps", "7.9", PE, END},
         true,
         {"param 1=-1200.5", "param 4=7", "complete"}},
        {"pairs in any order",
         {PB, "enabled", "0", "gain", "-3.5", "pitch", "12", PE, END},
         true,
         {"param 2=0", "param 0=-3.5", "param 1=12", "complete"}},
        {"states then parameters",
         {SB, "zeta", "Z2", "Alpha", "", SE, PB, "gain", "1", PE, END},
         true,
         {"state zeta=Z2", "state Alpha=", "param 0=1", "complete"}},
        {"undeclared keys and unknown symbols are skipped",
         {SB, "nope", "x", "zeta", "q", SE, PB, "unknown", "5", "gain", "2", PE, END},
         true,
         {"state zeta=q", "param 0=2", "complete"}},
        {"non-numbers give 0, leading numbers count",
         {PB, "gain", "abc", "steps", "x9", "pitch", " 12.5dB", "enabled", "+1", "mode", "nan",
          "offset", "-99999999999", "gain", "1e999", "pitch", "0x10", PE, END},
         true,
         {"param 0=0", "param 4=0", "param 1=12.5", "param 2=1", "param 6=0", "param 5=-10",
          "param 0=0", "param 1=0", "complete"}},
        {"outputs are not set, triggers are",
         {PB, "meter", "5", "reset", "1", PE, END},
         true,
         {"param 8=1", "complete"}},
        {"a second parameters section fails after the first is applied",
         {PB, "gain", "4", PE, PB, "gain", "5", PE, END},
         false,
         {"param 0=4"}},
        {"states after parameters fail",
         {PB, "gain", "4", PE, SB, "zeta", "x", SE, END},
         false,
         {"param 0=4"}},
        {"state end outside states fails", {SE, END}, false, {}},
        {"parameters end outside parameters fails", {SB, PE, END}, false, {}},
        {"parameters inside states fail", {SB, "zeta", "x", PB, END}, false, {"state zeta=x"}},
        {"program key at the start",
         {PROGRAM, "3", PB, "gain", "1", PE, END},
         true,
         {"param 0=1", "complete"}},
        {"program key after a section fails",
         {PB, "gain", "1", PE, PROGRAM, "0", END},
         false,
         {"param 0=1"}},
        {"program key inside states fails", {SB, PROGRAM, "0", SE, END}, false, {}},
        {"pairs outside sections are ignored",
         {"gain", "5", SB, SE, "gain", "6", PB, PE, "gain", "7", END},
         true,
         {"complete"}},
        {"markers in value position are values",
         {SB, "zeta", str(kStateEnd), SE, END},
         true,
         {"state zeta=" + str(kStateEnd), "complete"}},
        {"an empty key is just a key", {SB, "", "x", SE, END}, true, {"complete"}},
        {"the end mark ends even in value position",
         {PB, "gain", END, "9", "9"},
         true,
         {"complete"}},
        {"bytes after the end mark are not read",
         {PB, "gain", "1", END, "gain", "2", PE},
         true,
         {"param 0=1", "complete"}},
        {"FE inside a token is data",
         {SB, "zeta", "a\xFE", SE, END},
         true,
         {"state zeta=a\xFE", "complete"}},
        {"the stream ends before the end mark", {PB, "gain", "1", PE}, false, {"param 0=1"}},
        {"empty stream", {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        EXPECT_EQ(f.read(joinTokens(c.tokens)), c.ok);
        EXPECT_EQ(f.recorder.events, c.events);
        // The store changed exactly where the listener was told.
        auto expectedStates = kDefaultStates;
        // Rebuilds the store from the expected events. In 'state zeta=q' the prefix takes 6
        // characters and '=' is at 10, so the key is the 4 characters from 6 and the value is the
        // rest.
        for (const std::string& event : c.events)
            if (event.rfind("state ", 0) == 0) {
                const size_t equals = event.find('=');
                expectedStates[event.substr(6, equals - 6)] = event.substr(equals + 1);
            }
        EXPECT_EQ(f.states.entries(), expectedStates);
    }
}

TEST(StateChunk, ProcessorSideAppliesValuesAndControllerSideOnlyReports)
{
    const std::string bytes = joinTokens({str(kStateBegin), "zeta", "Z", "nope", "x",
                                          str(kStateEnd), str(kParametersBegin), "gain", "-6.5",
                                          "steps", "7", str(kParametersEnd), str(kEnd)});

    Fixture processorSide;
    ASSERT_TRUE(processorSide.read(bytes));
    EXPECT_EQ(processorSide.driver.getParameterValue(tiny::kGain), -6.5f);
    EXPECT_EQ(processorSide.driver.getParameterValue(tiny::kSteps), 7.0f);
    using Calls = std::vector<std::pair<std::string, std::string>>;
    // One call, for the declared key: 'nope' did not reach the processor, and neither did the
    // defaults when the driver was built.
    EXPECT_EQ(tiny::tinyOf(processorSide.driver).stateCalls, (Calls{{"zeta", "Z"}}));

    Fixture controllerSide;
    MemorySource source(bytes);
    ASSERT_TRUE(kit::vst3::readStateChunkForController(
        source, controllerSide.states, controllerSide.driver, controllerSide.recorder));
    // Both sides hear the same events and end with the same store. The difference is in the
    // driver: on the controller side gain stays at its default 0 and setState is not called.
    EXPECT_EQ(controllerSide.recorder.events, processorSide.recorder.events);
    EXPECT_EQ(controllerSide.states.entries(), processorSide.states.entries());
    EXPECT_EQ(controllerSide.driver.getParameterValue(tiny::kGain), 0.0f);
    EXPECT_TRUE(tiny::tinyOf(controllerSide.driver).stateCalls.empty());
}

namespace {

// A chunk with non-default values everywhere and one token longer than a read piece.
std::string busyChunk()
{
    Fixture f;
    // 1500 bytes do not fit into a read of at most 511, so this token needs at least three.
    f.states.set("zeta", std::string(1500, 'q'));
    f.states.set("alpha", "two words");
    f.driver.setParameterValue(tiny::kGain, -12.25f);
    f.driver.setParameterValue(tiny::kPitch, 123.4f);
    f.driver.setParameterValue(tiny::kEnabled, 0.0f);
    f.driver.setParameterValue(tiny::kDivision, 3.0f);
    return f.chunk();
}

} // namespace

TEST(StateChunk, TokensSpanReadPiecesOfAnySize)
{
    const std::string bytes = busyChunk();
    Fixture whole;
    ASSERT_TRUE(whole.read(bytes));

    // Pieces of 1 cut every longer token apart; 510 and 511 lie just under and at the largest
    // request the reader may make. The piece size must not show in the events.
    for (const int32_t piece : {1, 2, 7, 510, 511}) {
        SCOPED_TRACE(piece);
        Fixture f;
        MemorySource source(bytes);
        source.pieceLimit = piece;
        EXPECT_TRUE(kit::vst3::readStateChunk(source, f.states, f.driver, f.recorder));
        EXPECT_EQ(f.recorder.events, whole.recorder.events);
        EXPECT_LE(source.largestRequest, 511);
    }
}

TEST(StateChunk, CutAtEveryLengthFailsCleanlyKeepingWhatWasRead)
{
    const std::string bytes = busyChunk();
    Fixture whole;
    ASSERT_TRUE(whole.read(bytes));
    std::vector<std::string> complete = whole.recorder.events;
    // Takes off the closing 'complete' so that only value events are left; the loop does the same
    // for the lengths that succeed.
    complete.pop_back();

    size_t previous = 0;
    // Runs up to and including the full size. A chunk of N bytes is accepted at N - 1 and N; the
    // check adds 1 to length because the sizes are unsigned.
    for (size_t length = 0; length <= bytes.size(); ++length) {
        Fixture f;
        // The end mark is the last but one byte; its trailing zero is not needed.
        const bool ok = f.read(bytes.substr(0, length));
        ASSERT_EQ(ok, length + 1 >= bytes.size()) << length;
        std::vector<std::string> events = f.recorder.events;
        if (ok)
            events.pop_back();
        // Must come before std::equal, which takes the second range to be at least as long as the
        // first and would run past its end.
        ASSERT_LE(events.size(), complete.size()) << length;
        ASSERT_TRUE(std::equal(events.begin(), events.end(), complete.begin())) << length;
        ASSERT_GE(events.size(), previous) << length;
        previous = events.size();
    }
    EXPECT_EQ(previous, complete.size());
}

TEST(StateChunk, StreamErrorsEndReadingWithValuesSoFarApplied)
{
    const std::string bytes = busyChunk();
    Fixture whole;
    ASSERT_TRUE(whole.read(bytes));

    // Among these are the very start, a full request of 511 and two bytes before the end. The last
    // position is that of the 0xFE itself, so even with the values read there is no 'complete',
    // and the list stays shorter than the whole one.
    for (const int64_t failAt : {int64_t{0}, int64_t{1}, int64_t{511}, int64_t{1600},
                                 static_cast<int64_t>(bytes.size()) - 2}) {
        SCOPED_TRACE(failAt);
        Fixture f;
        MemorySource source(bytes);
        source.failAt = failAt;
        EXPECT_FALSE(kit::vst3::readStateChunk(source, f.states, f.driver, f.recorder));
        ASSERT_LT(f.recorder.events.size(), whole.recorder.events.size());
        EXPECT_TRUE(std::equal(f.recorder.events.begin(), f.recorder.events.end(),
                               whole.recorder.events.begin()));
    }

    Fixture f;
    MemorySource lying(bytes);
    lying.overclaim = true;
    EXPECT_FALSE(kit::vst3::readStateChunk(lying, f.states, f.driver, f.recorder));
}

TEST(StateChunk, RandomBytesNeverCrashOrLeaveNonFiniteValues)
{
    // Known tokens bring the reader into its sections often, which noise alone would hardly do.
    // The numbers sit at the edges: 1e39 is beyond the largest float, about 3.4e38, and
    // -2147483649 is one below the smallest 32-bit integer. 0xFE with its separator is the end
    // mark.
    const std::vector<std::string> dictionary = {str(kStateBegin),
                                                 str(kStateEnd),
                                                 str(kParametersBegin),
                                                 str(kParametersEnd),
                                                 str(kProgram),
                                                 "gain",
                                                 "pitch",
                                                 "steps",
                                                 "zeta",
                                                 "1e39",
                                                 "-inf",
                                                 "nan",
                                                 "7.9",
                                                 "-2147483649",
                                                 "",
                                                 "\xFE",
                                                 "\xFF"};
    std::mt19937 random(20261216);
    for (int round = 0; round < 400; ++round) {
        std::string bytes;
        const int pieces = static_cast<int>(random() % 300);
        for (int i = 0; i < pieces; ++i) {
            // About a third of the pieces are single bytes without a separator; unless zero, such
            // a byte sticks to the token after it and damages it.
            if (random() % 3 == 0)
                bytes.push_back(static_cast<char>(random() % 256));
            else
                bytes += dictionary[random() % dictionary.size()] + std::string(1, '\0');
        }
        Fixture processorSide;
        const bool ok = processorSide.read(bytes);
        for (uint32_t i = 0; i < tiny::kCount; ++i)
            ASSERT_TRUE(std::isfinite(processorSide.driver.getParameterValue(i))) << round;

        Fixture controllerSide;
        MemorySource source(bytes);
        // Limits from 1 to 600, so some exceed the 511 bytes the reader asks for. Result and
        // events must match the processor side although the bytes came in other pieces.
        source.pieceLimit = 1 + static_cast<int32_t>(random() % 600);
        ASSERT_EQ(kit::vst3::readStateChunkForController(source, controllerSide.states,
                                                         controllerSide.driver,
                                                         controllerSide.recorder),
                  ok);
        ASSERT_EQ(controllerSide.recorder.events, processorSide.recorder.events);
    }
}

TEST(StateChunk, HugeStreamsAreReadToTheirEnd)
{
    // Several megabytes without a single separator: one runaway token, then the end.
    {
        // Without a zero the token never ends, so there is no event, and the stream runs out
        // before an end mark, so the read fails.
        Fixture f;
        EXPECT_FALSE(f.read(std::string(4u << 20, 'a')));
        EXPECT_TRUE(f.recorder.events.empty());
    }
    // A long run of valid pairs: the last one wins.
    {
        std::string bytes = joinTokens({str(kParametersBegin)});
        // The last i is 99999, and 99999 % 50 is 49, the value pitch must hold.
        for (int i = 0; i < 100000; ++i)
            bytes += joinTokens({"pitch", std::to_string(i % 50)});
        bytes += joinTokens({str(kParametersEnd), str(kEnd)});
        Fixture f;
        EXPECT_TRUE(f.read(bytes));
        EXPECT_EQ(f.driver.getParameterValue(tiny::kPitch), 49.0f);
    }
    // A state value of 3 MB survives a round trip.
    {
        Fixture f;
        f.states.set("zeta", std::string(3u << 20, 'v'));
        Fixture g;
        EXPECT_TRUE(g.read(f.chunk()));
        EXPECT_EQ(g.states.find("zeta")->size(), 3u << 20);
    }
}

TEST(StateChunk, WriterRepeatsUntilAllBytesAreTakenAndReportsFailures)
{
    // The middle fields set up the sink: how much it takes in a call, from which call it fails (-1
    // for none) and what it then returns.
    struct Case {
        const char* name;
        int32_t takeLimit;
        int32_t failFromCall;
        int32_t failure;
        bool ok;
    };
    // A sink that takes nothing without an error counts as failed too, or the writer would repeat
    // for ever; so does one that claims more than it was offered, as the position would pass the
    // end of the data. Midway means after five calls of 10 bytes, and the chunk is longer than 50.
    const Case cases[] = {
        {"one call", 1 << 30, -1, 0, true},
        {"three bytes a call", 3, -1, 0, true},
        {"one byte a call", 1, -1, 0, true},
        {"error at once", 1 << 30, 0, -1, false},
        {"error midway", 10, 5, -1, false},
        {"nothing taken at once", 1 << 30, 0, 0, false},
        {"nothing taken midway", 10, 5, 0, false},
        {"more taken than offered", 1 << 30, 0, 1 << 30, false},
    };
    Fixture f;
    f.driver.setParameterValue(tiny::kPitch, 123.4f);
    const std::string expected = f.chunk();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySink sink;
        sink.takeLimit = c.takeLimit;
        sink.failFromCall = c.failFromCall;
        sink.failure = c.failure;
        EXPECT_EQ(kit::vst3::writeStateChunk(sink, f.states, f.driver), c.ok);
        if (c.ok) {
            EXPECT_EQ(sink.bytes, expected);
        }
    }
}

TEST(StateChunk, RoundTripRestoresEveryValueAndResavesIdentically)
{
    // Any value inside its declared range, as the processor holds it.
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        Fixture f;
        for (uint32_t i = 0; i < tiny::kCount; ++i) {
            const kit::ParameterRanges& range = f.driver.getParameter(i).ranges;
            f.driver.setParameterValue(
                i, std::uniform_real_distribution<float>(range.min, range.max)(random));
        }
        // Replaces gain with a value no larger than 2^-40, about 9e-13, which is written with an
        // exponent. Twelve digits suffice, as nine already identify a float.
        f.driver.setParameterValue(
            tiny::kGain,
            std::ldexp(std::uniform_real_distribution<float>(-1.0f, 1.0f)(random), -40));
        f.states.set("alpha", std::to_string(random()));

        MemorySink sink;
        ASSERT_TRUE(kit::vst3::writeStateChunk(sink, f.states, f.driver));
        Fixture g;
        ASSERT_TRUE(g.read(sink.bytes));
        // Stops before kMeter because meter and reset are not written and so cannot come back.
        for (uint32_t i = 0; i < tiny::kMeter; ++i) {
            const float written = f.driver.getParameterValue(i);
            // Integers are saved rounded: where f holds 6.7, g gets 7. std::round turns -0.3 into
            // -0, which compares equal to 0.
            const bool integer = (f.driver.getParameter(i).hints & kit::kParameterIsInteger) != 0;
            EXPECT_EQ(g.driver.getParameterValue(i), integer ? std::round(written) : written)
                << "round " << round << " parameter " << i;
        }
        EXPECT_EQ(g.states.entries(), f.states.entries());
        // The restored values give the same bytes again, so repeated saving and loading does not
        // drift.
        EXPECT_EQ(g.chunk(), sink.bytes);
    }
}

TEST(StateChunk, ValuesOutsideTheirRangeAreHeldToWhatTheHostShows)
{
    // A damaged or foreign chunk: what plays (the processor), what the host shows (the
    // controller side, through the parameter presentation) and what is saved again agree.
    const struct {
        uint32_t index;
        const char* text;
        float held;
        const char* saved;
    } cases[] = {
        {tiny::kGain, "600", 19.0f, "19"},
        {tiny::kGain, "-1e6", -60.0f, "-60"},
        {tiny::kPitch, "1e6", 2400.0f, "2400"},
        {tiny::kPitch, "-2400.0001", -2400.0f, "-2400"},
        {tiny::kEnabled, "5", 1.0f, "1"},
        {tiny::kEnabled, "-3", 0.0f, "0"},
        {tiny::kDivision, "99", 3.0f, "3"},
        {tiny::kDivision, "-1", 0.0f, "0"},
        {tiny::kSteps, "2147483648", 10.0f, "10"},
        {tiny::kOffset, "1", 0.0f, "0"},
        {tiny::kMode, "3", 2.0f, "2"}, // its declared default lies outside its range
        // Not numbers: 0, then held like any other value.
        {tiny::kGain, "nan", 0.0f, "0"},
        {tiny::kGain, "inf", 0.0f, "0"},
        {tiny::kPitch, "-inf", 0.0f, "0"},
        {tiny::kPitch, "1e39", 0.0f, "0"},
        // At the ends of the range nothing changes.
        {tiny::kGain, "19", 19.0f, "19"},
        {tiny::kGain, "-60", -60.0f, "-60"},
        {tiny::kPitch, "-0", -0.0f, "-0"},
    };
    // For steps, 2147483648 is one past the largest 32-bit integer and must end at 10, not wrap to
    // a negative number and end at 0. 1e39 is too large for a float and counts as no number, so
    // pitch gets 0, while 1e6 gets the upper end, 2400.
    for (const auto& c : cases) {
        Fixture f;
        const std::string symbol = f.driver.getParameter(c.index).symbol;
        SCOPED_TRACE(symbol + "=" + c.text);
        const std::string bytes =
            joinTokens({str(kParametersBegin), symbol, c.text, str(kParametersEnd), str(kEnd)});
        ASSERT_TRUE(f.read(bytes));
        const float plays = f.driver.getParameterValue(c.index);
        EXPECT_EQ(plays, c.held);
        // -0 equals 0 in a comparison, so the sign is checked apart: pitch read from '-0' must
        // keep it.
        EXPECT_EQ(std::signbit(plays), std::signbit(c.held));

        Fixture controllerSide;
        MemorySource source(bytes);
        ASSERT_TRUE(kit::vst3::readStateChunkForController(
            source, controllerSide.states, controllerSide.driver, controllerSide.recorder));
        EXPECT_EQ(controllerSide.recorder.events, f.recorder.events);
        const kit::vst3::ParameterList list(f.driver);
        const uint32_t id = kit::vst3::ParameterList::idOfPluginIndex(c.index);
        // Takes the played value to the host's normalised form and back. That trip can change the
        // last bits of a float, so the texts are compared; adding 0.0f turns -0 into 0.
        const float shown = list.toPlain(id, list.toNormalised(id, plays));
        EXPECT_EQ(list.valueText(id, shown), list.valueText(id, plays + 0.0f)); // no -0 there

        const std::string saved = f.chunk();
        // Saving writes the held value, so a gain read as '600' goes out as 19 and the excess is
        // gone.
        EXPECT_NE(saved.find(joinTokens({symbol, c.saved})), std::string::npos) << saved;
    }
}
