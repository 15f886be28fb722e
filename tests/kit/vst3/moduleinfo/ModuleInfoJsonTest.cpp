// The writer on both platforms' id layouts and with texts that need escaping, read back with
// an independent JSON reader.
#include "kit/vst3/moduleinfo/ModuleInfoJson.h"
#include "tests/support/JsonReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace kit::vst3;

namespace {

// Feeds a fake plug-in factory to moduleInfoJson and parses the result, and checks uidText on raw
// id bytes. copyText fills the fixed-size character fields of the factory's structs: it clears the
// whole field and copies at most size - 1 bytes, so the text stays terminated and is cut if too
// long. The tests set these fields directly, the writer fetches them through the factory's
// interface, and the reference count at the end shows whether it gave back what it took.
void copyText(char* dst, size_t size, const std::string& text)
{
    std::memset(dst, 0, size);
    std::memcpy(dst, text.data(), std::min(text.size(), size - 1));
}

// One class whose texts are whatever the test puts in.
class FakeFactory final : public IPluginFactory2 {
  public:
    PClassInfo2 info{};
    PFactoryInfo factoryInfo{};
    // Starts at 1 for the test's own hold on the object.
    int references = 1;

    tresult KIT_VST3_CALL queryInterface(const TUID iid, void** obj) override
    {
        // Each successful query counts as a reference that the caller has to release. The three
        // ids share one object pointer because the interfaces form a single inheritance chain.
        if (isIid<FUnknown>(iid) || isIid<IPluginFactory>(iid) || isIid<IPluginFactory2>(iid)) {
            ++references;
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 KIT_VST3_CALL addRef() override { return static_cast<uint32>(++references); }
    // Only counts and never deletes, because the object lives on the test's stack.
    uint32 KIT_VST3_CALL release() override { return static_cast<uint32>(--references); }
    tresult KIT_VST3_CALL getFactoryInfo(PFactoryInfo* out) override
    {
        *out = factoryInfo;
        return kResultOk;
    }
    int32 KIT_VST3_CALL countClasses() override { return 1; }
    // Fails so that the class data, sub categories included, can come only from getClassInfo2.
    tresult KIT_VST3_CALL getClassInfo(int32, PClassInfo*) override { return kNotImplemented; }
    tresult KIT_VST3_CALL createInstance(FIDString, FIDString, void**) override
    {
        // The description has to be written without creating a plug-in instance.
        return kNotImplemented;
    }
    tresult KIT_VST3_CALL getClassInfo2(int32 index, PClassInfo2* out) override
    {
        // Matches countClasses: index 0 is the one valid class.
        if (index != 0)
            return kInvalidArgument;
        *out = info;
        return kResultOk;
    }
};

} // namespace

TEST(ModuleInfoJson, ClassIdTextIsTheFourWordsOnEitherLayout)
{
    // The same four words stored as each platform stores them give one text.
    const uint8_t linuxBytes[16] = {0x22, 0x88, 0x8D, 0xDB, 0x15, 0x6E, 0x45, 0xAE,
                                    0x83, 0x58, 0xB3, 0x48, 0x08, 0x19, 0x06, 0x25};
    // In the GUID layout the first four bytes are reversed as one word and the next two pairs each
    // on their own, while the last eight keep their order: DB 8D 88 22 reads as 22888DDB, and 6E
    // 15 AE 45 as 156E45AE.
    const uint8_t windowsBytes[16] = {0xDB, 0x8D, 0x88, 0x22, 0x6E, 0x15, 0xAE, 0x45,
                                      0x83, 0x58, 0xB3, 0x48, 0x08, 0x19, 0x06, 0x25};
    // Class ids stored as little-endian words read differently on the two platforms.
    const uint8_t classBytes[16] = {0x20, 0x46, 0x50, 0x44, 0x73, 0x61, 0x6C, 0x63,
                                    0x31, 0x48, 0x6C, 0x47, 0x6E, 0x76, 0x72, 0x51};
    // The last two rows read the same bytes under both layouts. Only the first 16 digits differ,
    // as the second half is never swapped.
    const struct {
        const uint8_t* bytes;
        UidLayout layout;
        const char* text;
    } cases[] = {
        {linuxBytes, UidLayout::wordsBigEndian, "22888DDB156E45AE8358B34808190625"},
        {windowsBytes, UidLayout::windowsGuid, "22888DDB156E45AE8358B34808190625"},
        {classBytes, UidLayout::wordsBigEndian, "2046504473616C6331486C476E767251"},
        {classBytes, UidLayout::windowsGuid, "445046206173636C31486C476E767251"},
    };
    for (const auto& c : cases) {
        TUID cid;
        std::memcpy(cid, c.bytes, 16);
        EXPECT_EQ(uidText(cid, c.layout), c.text);
    }
}

TEST(ModuleInfoJson, TextsNeedingEscapesAndOddSubCategoriesReadBackUnchanged)
{
    FakeFactory factory;
    copyText(factory.factoryInfo.vendor, sizeof(factory.factoryInfo.vendor),
             "Quote \" back\\slash\ttab \xC3\xBC");
    // Two flags are set and Classes Discardable is not, so the checks below see both true and
    // false written out.
    factory.factoryInfo.flags = kUnicode | kComponentNonDiscardable;
    copyText(factory.info.name, sizeof(factory.info.name), "Line\nbreak");
    copyText(factory.info.category, sizeof(factory.info.category), "Audio Module Class");

    // The text is split at each bar. An empty piece between two bars is kept, but nothing follows
    // a final bar, and an empty text gives an empty list.
    const struct {
        const char* subCategories;
        std::vector<std::string> items;
    } cases[] = {
        {"Fx|Pitch Shift|Stereo", {"Fx", "Pitch Shift", "Stereo"}},
        {"", {}},
        {"Fx||Stereo", {"Fx", "", "Stereo"}},
        {"Fx|", {"Fx"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subCategories);
        // Clearing the field first matters here, since a shorter text would otherwise keep the
        // tail of the previous case.
        copyText(factory.info.subCategories, sizeof(factory.info.subCategories), c.subCategories);
        const std::string text = moduleInfoJson(factory, "Name \"x\"", UidLayout::wordsBigEndian);
        testjson::Value json;
        std::string error;
        // Must stop the test on failure, because the lookups below dereference what they find.
        ASSERT_TRUE(testjson::Reader::parse(text, json, error)) << error << "\n" << text;
        EXPECT_EQ(json.find("Name")->text, "Name \"x\"");
        const testjson::Value* info = json.find("Factory Info");
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->find("Vendor")->text, "Quote \" back\\slash\ttab \xC3\xBC");
        EXPECT_TRUE(info->find("Flags")->find("Unicode")->boolean);
        EXPECT_TRUE(info->find("Flags")->find("Component Non Discardable")->boolean);
        EXPECT_FALSE(info->find("Flags")->find("Classes Discardable")->boolean);

        const testjson::Value& entry = json.find("Classes")->items.at(0);
        EXPECT_EQ(entry.find("Name")->text, "Line\nbreak");
        std::vector<std::string> items;
        for (const auto& item : entry.find("Sub Categories")->items)
            items.push_back(item.text);
        EXPECT_EQ(items, c.items);
    }
    // Checked after four writer calls on the same factory, so a reference kept by any of them
    // would show.
    EXPECT_EQ(factory.references, 1) << "the writer keeps no reference";
}
