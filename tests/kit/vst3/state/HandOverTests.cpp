// Values and states reach the processor only where it runs: at once while it is inactive,
// at the start of the next run while it is active (the host's UI thread never touches it
// then), and a restored state as a whole. Single-threaded here; the threaded form runs under
// the thread sanitizer in the VST 3 host tests.
#include "tests/kit/vst3/state/TinyPlugin.h"

#include "kit/PluginDriver.h"

#include <gtest/gtest.h>

namespace {

using Calls = std::vector<std::pair<std::string, std::string>>;

void runEmptyBlock(kit::PluginDriver& driver)
{
    driver.run(nullptr, nullptr, 0);
}

} // namespace

TEST(HandOver, ValuesAndStatesWaitForTheNextRunAndRestoresArriveWhole)
{
    kit::PluginDriver driver(&tiny::create, 44100.0, 512);
    tiny::TinyPlugin& processor = tiny::tinyOf(driver);

    driver.setParameterValue(tiny::kGain, -3.0f);
    EXPECT_EQ(processor.held(tiny::kGain), -3.0f) << "inactive: at once";

    driver.activate();
    driver.setParameterValue(tiny::kGain, -9.0f);
    driver.setState("alpha", "2");
    driver.setState("zeta", "1"); // replaces a slot not yet taken: both must arrive
    EXPECT_EQ(processor.held(tiny::kGain), -3.0f) << "active: not from the host's UI thread";
    EXPECT_TRUE(processor.stateCalls.empty());
    EXPECT_EQ(driver.getParameterValue(tiny::kGain), -9.0f) << "a saved state sees it at once";
    runEmptyBlock(driver);
    EXPECT_EQ(processor.held(tiny::kGain), -9.0f);
    EXPECT_EQ(processor.stateCalls, (Calls{{"zeta", "1"}, {"alpha", "2"}}));

    // A run that starts while a restore is half written keeps the previous values.
    processor.stateCalls.clear();
    driver.beginRestore();
    driver.setParameterValue(tiny::kGain, 5.0f);
    driver.setState("zeta", "3");
    runEmptyBlock(driver);
    EXPECT_EQ(processor.held(tiny::kGain), -9.0f);
    EXPECT_TRUE(processor.stateCalls.empty());
    driver.setParameterValue(tiny::kPitch, 100.0f);
    driver.endRestore();
    runEmptyBlock(driver);
    EXPECT_EQ(processor.held(tiny::kGain), 5.0f);
    EXPECT_EQ(processor.held(tiny::kPitch), 100.0f);
    runEmptyBlock(driver);
    EXPECT_EQ(processor.stateCalls, (Calls{{"zeta", "3"}})) << "delivered once";

    // Host automation arrives from the audio thread between runs.
    driver.automateParameter(tiny::kGain, 7.0f);
    EXPECT_EQ(processor.held(tiny::kGain), 5.0f);
    runEmptyBlock(driver);
    EXPECT_EQ(processor.held(tiny::kGain), 7.0f);

    // Deactivation delivers what is still on its way.
    driver.setState("Alpha", "4");
    driver.automateParameter(tiny::kSteps, 9.0f);
    driver.deactivate();
    EXPECT_EQ(processor.stateCalls.back(), (std::pair<std::string, std::string>{"Alpha", "4"}));
    EXPECT_EQ(processor.held(tiny::kSteps), 9.0f);
}
