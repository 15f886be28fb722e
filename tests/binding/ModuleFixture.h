// Test fixtures that load the built module once per test, and one that also creates an
// instance (component + controller) ready for calls.
#pragma once

#include "tests/support/vst3/PluginHost.h"

#include <gtest/gtest.h>

#include <memory>

namespace vst3host {

class ModuleTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(module.loaded()) << modulePath() << ": " << module.error();
        factory = module.getFactory();
        ASSERT_NE(factory, nullptr);
    }
    void TearDown() override
    {
        if (factory != nullptr) {
            EXPECT_EQ(factory->release(), 0u);
        }
    }

    LoadedModule module{modulePath()};
    IPluginFactory* factory = nullptr;
};

class InstanceTest : public ModuleTest {
  protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        if (HasFatalFailure())
            return;
        plugin = std::make_unique<PluginInstance>(*factory);
        ASSERT_TRUE(plugin->ok());
    }
    void TearDown() override
    {
        plugin.reset();
        ModuleTest::TearDown();
    }

    std::unique_ptr<PluginInstance> plugin;
};

// queryInterface as a template; `result` receives the code.
template <class I> I* query(FUnknown* object, tresult* result = nullptr)
{
    void* found = reinterpret_cast<void*>(1);
    const tresult r = object->queryInterface(iidOf<I>(), &found);
    if (result != nullptr)
        *result = r;
    return static_cast<I*>(found);
}

} // namespace vst3host
