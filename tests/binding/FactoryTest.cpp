// The module as a host scanner sees it: exports, entry counting, factory and class
// descriptions, class identifiers and object identity, all through the loaded binary.
#include "tests/binding/ModuleFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using namespace vst3host;

namespace {

using Bytes = std::array<uint8_t, 16>;

// Copies exactly 16 bytes, whatever they are. Class and interface ids are raw bytes that may
// contain zeros and have no terminator, so they cannot be handled as C strings. The pointer must
// lead to at least 16 readable bytes.
Bytes bytesOf(const char* id)
{
    Bytes b{};
    std::memcpy(b.data(), id, 16);
    return b;
}

// Four words, each stored little-endian, on every platform: prefix code, role, "GlH1", "Qrvn".
const Bytes kComponentId = {0x20, 0x46, 0x50, 0x44, 0x73, 0x61, 0x6C, 0x63,
                            0x31, 0x48, 0x6C, 0x47, 0x6E, 0x76, 0x72, 0x51};
// Differs from the component's id in the second word only. Hosts find a plugin in stored projects
// by these bytes, so they must stay as they are.
const Bytes kControllerId = {0x20, 0x46, 0x50, 0x44, 0x6C, 0x72, 0x74, 0x63,
                             0x31, 0x48, 0x6C, 0x47, 0x6E, 0x76, 0x72, 0x51};

using Module = ModuleTest;
using Factory = ModuleTest;

} // namespace

// Uses no fixture, as the ids come from the interface declarations the tests are compiled with. If
// these were wrong, the queries in the other tests would ask the module for the wrong interfaces.
TEST(Interfaces, IdentifiersHaveThePublishedPlatformBytes)
{
    // Windows stores the first four bytes reversed and swaps the bytes within each of the next two
    // pairs; the last eight stay in place. 22 88 8D DB, 15 6E, 45 AE thus becomes DB 8D 88 22, 6E
    // 15, AE 45. The FUnknown id looks the same in both forms because its first eight bytes are
    // zero.
    struct Case {
        Bytes actual;
        Bytes onLinux;
        Bytes onWindows;
    };
    const Case cases[] = {
        {FUnknown::kIid,
         {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46},
         {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46}},
        {IPluginBase::kIid,
         {0x22, 0x88, 0x8D, 0xDB, 0x15, 0x6E, 0x45, 0xAE, 0x83, 0x58, 0xB3, 0x48, 0x08, 0x19, 0x06,
          0x25},
         {0xDB, 0x8D, 0x88, 0x22, 0x6E, 0x15, 0xAE, 0x45, 0x83, 0x58, 0xB3, 0x48, 0x08, 0x19, 0x06,
          0x25}},
        {IComponent::kIid,
         {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01, 0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78,
          0x02},
         {0x31, 0xFF, 0x31, 0xE8, 0xD5, 0xF2, 0x01, 0x43, 0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78,
          0x02}},
        {IEditController::kIid,
         {0xDC, 0xD7, 0xBB, 0xE3, 0x77, 0x42, 0x44, 0x8D, 0xA8, 0x74, 0xAA, 0xCC, 0x97, 0x9C, 0x75,
          0x9E},
         {0xE3, 0xBB, 0xD7, 0xDC, 0x42, 0x77, 0x8D, 0x44, 0xA8, 0x74, 0xAA, 0xCC, 0x97, 0x9C, 0x75,
          0x9E}},
    };
    for (const Case& c : cases) {
#if defined(_WIN32)
        EXPECT_EQ(c.actual, c.onWindows);
#else
        EXPECT_EQ(c.actual, c.onLinux);
#endif
    }
}

TEST_F(Module, ExportsOnlyTheModuleFunctionsAndCountsEntries)
{
    EXPECT_NE(module.symbol("GetPluginFactory"), nullptr);
#if !defined(_WIN32)
    EXPECT_NE(module.symbol("ModuleEntry"), nullptr);
    EXPECT_NE(module.symbol("ModuleExit"), nullptr);
#endif
    // The kit and the processor stay inside the module.
    EXPECT_EQ(module.symbol("_ZN11glimmerhorn12createPluginEv"), nullptr);

    // Nested entries: the loader entered once; one more entry needs one more exit.
    EXPECT_TRUE(module.enter());
    // The entry count has gone from 1 to 2 and now falls to 1 and then 0. The next exit is refused
    // and must leave it at 0, so that the entry after it brings it back to 1.
    EXPECT_TRUE(module.exit());
    EXPECT_TRUE(module.exit());
    EXPECT_FALSE(module.exit()) << "an exit without a matching entry must fail";
    EXPECT_TRUE(module.enter()); // balanced again for the loader's own exit

    // The factory taken before keeps working after the module was exited and entered again.
    EXPECT_EQ(factory->countClasses(), 2);
}

TEST_F(Factory, FactoryInfo)
{
    PFactoryInfo info;
    // With every byte set to 0x7F beforehand, the empty url and email pass only if the factory
    // really writes their terminators.
    std::memset(&info, 0x7F, sizeof(info));
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Quorvane");
    EXPECT_STREQ(info.url, "");
    EXPECT_STREQ(info.email, "");
    EXPECT_EQ(info.flags, 16);
    EXPECT_EQ(factory->countClasses(), 2);
}

TEST_F(Factory, ClassInfosInAllThreeForms)
{
    // Each successful query takes a reference, which the releases at the end of the test give
    // back.
    auto* factory2 = query<IPluginFactory2>(factory);
    auto* factory3 = query<IPluginFactory3>(factory);
    ASSERT_NE(factory2, nullptr);
    ASSERT_NE(factory3, nullptr);

    struct Expected {
        Bytes cid;
        const char* category;
    };
    const Expected expected[] = {{kComponentId, "Audio Module Class"},
                                 {kControllerId, "Component Controller Class"}};
    // The order of the classes is part of the check: index 0 is the component and index 1 the
    // controller. All three forms must tell the same story about each. In the Unicode form the
    // name, vendor and versions are 16-bit texts and go through narrow(), while category and
    // subcategories remain 8-bit.
    for (int32 index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        const Expected& e = expected[index];

        PClassInfo info{};
        ASSERT_EQ(factory->getClassInfo(index, &info), kResultOk);
        EXPECT_EQ(bytesOf(info.cid), e.cid);
        EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ(info.category, e.category);
        EXPECT_STREQ(info.name, "Glimmerhorn");

        PClassInfo2 info2{};
        ASSERT_EQ(factory2->getClassInfo2(index, &info2), kResultOk);
        EXPECT_EQ(bytesOf(info2.cid), e.cid);
        EXPECT_EQ(info2.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ(info2.category, e.category);
        EXPECT_STREQ(info2.name, "Glimmerhorn");
        EXPECT_EQ(info2.classFlags, 1u);
        EXPECT_STREQ(info2.subCategories, "Fx|Pitch Shift|Stereo");
        EXPECT_STREQ(info2.vendor, "Quorvane");
        EXPECT_STREQ(info2.version, "1.2.1");
        EXPECT_STREQ(info2.sdkVersion, "VST 3.7.4");

        PClassInfoW infoW{};
        ASSERT_EQ(factory3->getClassInfoUnicode(index, &infoW), kResultOk);
        EXPECT_EQ(bytesOf(infoW.cid), e.cid);
        EXPECT_EQ(infoW.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ(infoW.category, e.category);
        EXPECT_EQ(narrow(infoW.name, 64), "Glimmerhorn");
        EXPECT_EQ(infoW.classFlags, 1u);
        EXPECT_STREQ(infoW.subCategories, "Fx|Pitch Shift|Stereo");
        EXPECT_EQ(narrow(infoW.vendor, 64), "Quorvane");
        EXPECT_EQ(narrow(infoW.version, 64), "1.2.1");
        EXPECT_EQ(narrow(infoW.sdkVersion, 64), "VST 3.7.4");
    }

    PClassInfo info{};
    PClassInfo2 info2{};
    PClassInfoW infoW{};
    // Two classes leave 0 and 1 as valid indexes, so these are the nearest ones outside, tried on
    // each of the three forms.
    for (int32 index : {-1, 2}) {
        EXPECT_NE(factory->getClassInfo(index, &info), kResultOk);
        EXPECT_NE(factory2->getClassInfo2(index, &info2), kResultOk);
        EXPECT_NE(factory3->getClassInfoUnicode(index, &infoW), kResultOk);
    }
    // A null context must be accepted and not treated as an error.
    EXPECT_EQ(factory3->setHostContext(nullptr), kResultOk);
    factory2->release();
    factory3->release();
}

TEST_F(Factory, CreateInstanceHonoursTheRequestedInterface)
{
    tresult result = kResultOk;
    // The factory is not a component itself: it has to refuse the query with kNoInterface rather
    // than return a pointer of the wrong type.
    EXPECT_EQ(query<IComponent>(factory, &result), nullptr);
    EXPECT_EQ(result, kNoInterface);

    struct Case {
        Bytes cid;
        const char* iid;
        tresult expected;
    };
    // The remaining thirteen bytes are zero, which matches neither class.
    const Bytes unknown = {1, 2, 3};
    // The component class offers its processor side through the same object, so both ids succeed.
    // Component and controller are separate classes, and asking either for the other's interface
    // must fail although the class id is known.
    const Case cases[] = {
        {kComponentId, iidOf<IComponent>(), kResultOk},
        {kComponentId, iidOf<IAudioProcessor>(), kResultOk},
        {kComponentId, iidOf<FUnknown>(), kResultOk},
        {kComponentId, iidOf<IEditController>(), kNoInterface},
        {kControllerId, iidOf<IEditController>(), kResultOk},
        {kControllerId, iidOf<IComponent>(), kNoInterface},
    };
    for (const Case& c : cases) {
        // Starts as a non-null dummy, so the null check below proves that a refused creation
        // clears the pointer. A host that looked at the pointer alone would otherwise use garbage.
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(
            factory->createInstance(reinterpret_cast<const char*>(c.cid.data()), c.iid, &object),
            c.expected);
        if (c.expected == kResultOk) {
            ASSERT_NE(object, nullptr);
            // A result of 0 shows that the caller was given the one and only reference. If
            // creation left an extra one behind, the object would never be destroyed.
            EXPECT_EQ(static_cast<FUnknown*>(object)->release(), 0u);
        } else {
            EXPECT_EQ(object, nullptr);
        }
    }
    void* object = reinterpret_cast<void*>(1);
    EXPECT_NE(factory->createInstance(reinterpret_cast<const char*>(unknown.data()),
                                      iidOf<IComponent>(), &object),
              kResultOk);
    EXPECT_EQ(object, nullptr);
}

TEST_F(Factory, ObjectIdentityAcrossInterfaces)
{
    PluginInstance plugin(*factory);
    ASSERT_TRUE(plugin.ok());

    // Every interface of one object leads to the same FUnknown, and back.
    auto* unknownFromComponent = query<FUnknown>(plugin.component);
    auto* unknownFromProcessor = query<FUnknown>(plugin.processor);
    // Two interface pointers belong to the same object exactly when their FUnknown pointers are
    // equal, so this comparison is how identity is decided. The plain interface pointers may
    // differ in address.
    EXPECT_EQ(unknownFromComponent, unknownFromProcessor);
    auto* requirements = query<IProcessContextRequirements>(plugin.processor);
    ASSERT_NE(requirements, nullptr);
    // Goes from the processor through a third interface back to the component and must arrive at
    // the pointer it started from.
    auto* componentAgain = query<IComponent>(requirements);
    EXPECT_EQ(componentAgain, plugin.component);
    // The four queries above each took a reference. Without these releases the component would
    // outlive the plugin instance.
    for (FUnknown* f :
         {static_cast<FUnknown*>(unknownFromComponent),
          static_cast<FUnknown*>(unknownFromProcessor), static_cast<FUnknown*>(requirements),
          static_cast<FUnknown*>(componentAgain)})
        f->release();

    // A component that answered IEditController would make hosts skip the controller.
    tresult result = kResultOk;
    EXPECT_EQ(query<IEditController>(plugin.component, &result), nullptr);
    EXPECT_EQ(result, kNoInterface);
    // The separation holds in the other direction too: the controller does not answer as a
    // component.
    EXPECT_EQ(query<IComponent>(plugin.controller, &result), nullptr);
    EXPECT_EQ(result, kNoInterface);
    EXPECT_EQ(plugin.controller->createView("editor"), nullptr);

    // Both objects hold the host's context and handler until terminate, and no longer.
    EXPECT_GE(plugin.host.heldByModule(), 2u);
    // The context count has a lower bound only, since each object may hold it more than once. The
    // handler must be held exactly once.
    EXPECT_EQ(plugin.handler.heldByModule(), 1u);
}
