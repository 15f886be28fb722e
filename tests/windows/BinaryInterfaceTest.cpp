// The module as a Windows host sees it. The harness shares kit/vst3/abi/Platform.h with the module,
// so a wrong Windows table there would pass every shared-header test; here the interface
// identifiers are the GUID bytes and the result codes the COM numbers that Windows hosts use,
// written out literally.
#include "tests/support/vst3/PluginHost.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>

namespace {

using namespace vst3host;
using Guid = std::array<uint8_t, 16>;

// Windows byte order: first word and both halves of the second word little-endian.
constexpr Guid kFUnknown = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr Guid kIPluginFactory = {0x1C, 0x81, 0x4D, 0x7A, 0x11, 0x52, 0x1F, 0x4A,
                                  0xAE, 0xD9, 0xD2, 0xEE, 0x0B, 0x43, 0xBF, 0x9F};
constexpr Guid kIPluginFactory3 = {0xAB, 0xA2, 0x55, 0x45, 0x23, 0xC1, 0x57, 0x4E,
                                   0x9B, 0x12, 0x29, 0x10, 0x36, 0x87, 0x89, 0x31};
constexpr Guid kIComponent = {0x31, 0xFF, 0x31, 0xE8, 0xD5, 0xF2, 0x01, 0x43,
                              0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
constexpr Guid kIAudioProcessor = {0x99, 0x3F, 0x04, 0x42, 0xDA, 0xB7, 0x3C, 0x45,
                                   0xA5, 0x69, 0xE7, 0x9D, 0x9A, 0xAE, 0xC3, 0x3D};
constexpr Guid kIProcessContextRequirements = {0x03, 0x43, 0x65, 0x2A, 0x76, 0xEF, 0x3D, 0x4E,
                                               0x95, 0xB5, 0xFE, 0x83, 0x73, 0x0E, 0xF6, 0xD0};
constexpr Guid kIConnectionPoint = {0x6F, 0x15, 0xA4, 0x70, 0x6E, 0x6E, 0x26, 0x40,
                                    0x98, 0x91, 0x48, 0xBF, 0xAA, 0x60, 0xD8, 0xD1};
constexpr Guid kIEditController = {0xE3, 0xBB, 0xD7, 0xDC, 0x42, 0x77, 0x8D, 0x44,
                                   0xA8, 0x74, 0xAA, 0xCC, 0x97, 0x9C, 0x75, 0x9E};
// The same interface in the Linux byte order: a Windows module must not answer it.
constexpr Guid kIComponentLinuxOrder = {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01,
                                        0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};

// COM HRESULTs.
constexpr int32_t kOk = 0;
constexpr int32_t kNoInterfaceHr = static_cast<int32_t>(0x80004002u);
constexpr int32_t kNotImplementedHr = static_cast<int32_t>(0x80004001u);
constexpr int32_t kInvalidArgumentHr = static_cast<int32_t>(0x80070057u);

// queryInterface with raw bytes; the result code and the pointer (released again).
int32_t ask(FUnknown* object, const Guid& iid, bool& gotObject)
{
    void* found = nullptr;
    const int32_t result =
        object->queryInterface(reinterpret_cast<const char*>(iid.data()), &found);
    gotObject = found != nullptr;
    if (found != nullptr)
        static_cast<FUnknown*>(found)->release();
    return result;
}

class WindowsBinaryInterface : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(module_.loaded()) << module_.error();
        factory_ = module_.getFactory();
        ASSERT_NE(factory_, nullptr);
        plugin_ = std::make_unique<PluginInstance>(*factory_);
        ASSERT_TRUE(plugin_->ok());
    }
    void TearDown() override
    {
        plugin_.reset();
        if (factory_ != nullptr)
            factory_->release();
    }

    LoadedModule module_{modulePath()};
    IPluginFactory* factory_ = nullptr;
    std::unique_ptr<PluginInstance> plugin_;
};

TEST_F(WindowsBinaryInterface, AnswersInterfaceIdentifiersInGuidByteOrder)
{
    struct Case {
        const char* what;
        FUnknown* object;
        Guid iid;
        int32_t result;
    };
    const Case cases[] = {
        {"factory: FUnknown", factory_, kFUnknown, kOk},
        {"factory: IPluginFactory", factory_, kIPluginFactory, kOk},
        {"factory: IPluginFactory3", factory_, kIPluginFactory3, kOk},
        {"component: IComponent", plugin_->component, kIComponent, kOk},
        {"component: IAudioProcessor", plugin_->component, kIAudioProcessor, kOk},
        {"component: IProcessContextRequirements", plugin_->component, kIProcessContextRequirements,
         kOk},
        {"component: IConnectionPoint", plugin_->component, kIConnectionPoint, kOk},
        {"controller: IEditController", plugin_->controller, kIEditController, kOk},
        {"controller: IConnectionPoint", plugin_->controller, kIConnectionPoint, kOk},
        // Separate controller object: the component denies being one.
        {"component: IEditController", plugin_->component, kIEditController, kNoInterfaceHr},
        {"component: IComponent in Linux order", plugin_->component, kIComponentLinuxOrder,
         kNoInterfaceHr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool gotObject = false;
        EXPECT_EQ(ask(c.object, c.iid, gotObject), c.result);
        EXPECT_EQ(gotObject, c.result == kOk);
    }
}

TEST_F(WindowsBinaryInterface, ReportsFailuresWithComResultCodes)
{
    BusInfo bus{};
    EXPECT_EQ(plugin_->component->getBusInfo(kAudio, kInput, 1, bus), kInvalidArgumentHr);
    EXPECT_EQ(plugin_->component->activateBus(kEvent, kInput, 0, 1), kInvalidArgumentHr);
    // The controller keeps no state of its own.
    MemoryStream stream;
    EXPECT_EQ(plugin_->controller->getState(&stream), kNotImplementedHr);
    EXPECT_EQ(plugin_->controller->setState(&stream), kNotImplementedHr);
}

} // namespace
