// The bundle's moduleinfo.json, which hosts may read instead of loading the module, checked
// against what the loaded module's factory reports, and the font licence beside it.
#include "tests/binding/ModuleFixture.h"
#include "tests/support/JsonReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

using namespace vst3host;

namespace {

// <bundle>/Contents/<architecture>/<binary>: the bundle folder is three levels up.
std::string bundlePath()
{
    // The first pass drops the binary and the second the architecture folder, so
    // "/x/A.vst3/Contents/arch/A.so" becomes "/x/A.vst3/Contents"; the return drops "Contents" as
    // well. Both separators are accepted, because Windows paths may use either.
    std::string path = modulePath();
    for (int level = 0; level < 2; ++level)
        path = path.substr(0, path.find_last_of("/\\"));
    return path.substr(0, path.find_last_of("/\\"));
}

// Returns the whole file, or an empty string if it cannot be opened. An empty file gives the same
// result, so callers treat empty text as failure.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return in ? text.str() : std::string();
}

// Reads a fixed-size character array from the factory structs. The length is bounded by N, so text
// that fills the array without a terminating zero is not read past its end.
template <size_t N> std::string field(const char (&chars)[N])
{
    return std::string(chars, strnlen(chars, N));
}

// A set drops order and repeats, so comparing it checks which keys exist but not whether one is
// written twice.
std::set<std::string> keysOf(const testjson::Value& object)
{
    std::set<std::string> keys;
    for (const auto& member : object.members)
        keys.insert(member.first);
    return keys;
}

// A missing key or a value that is not a string gives a marker such as "<missing CID>" instead of
// a crash, so the comparison that follows fails and names the key.
std::string textOf(const testjson::Value& object, const char* key)
{
    const testjson::Value* value = object.find(key);
    return value != nullptr && value->kind == testjson::Value::Kind::string
               ? value->text
               : "<missing " + std::string(key) + ">";
}

// The class id text as hosts read it: four words in hex, laid out as this platform lays out
// identifiers declared as words.
bool cidBytes(const std::string& text, UidBytes& bytes)
{
    // The length and digit check comes first because std::stoul throws on text without digits and
    // would accept signs or spaces. Lower-case hex is rejected too.
    if (text.size() != 32 || text.find_first_not_of("0123456789ABCDEF") != std::string::npos)
        return false;
    uint32_t words[4];
    // Word w comes from characters 8w to 8w+7, so word 1 is characters 8 to 15. Eight hex digits
    // fit into 32 bits without overflow.
    for (int w = 0; w < 4; ++w)
        words[w] = static_cast<uint32_t>(
            std::stoul(text.substr(static_cast<size_t>(w) * 8, 8), nullptr, 16));
    bytes = interfaceUid(words[0], words[1], words[2], words[3]);
    return true;
}

// Adds the parsed JSON and the factory's second interface to the loaded module, so that each test
// can compare the two directly.
class ModuleInfoFile : public ModuleTest {
  protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // code below would go on with a null factory.
        if (HasFatalFailure())
            return;
        const std::string path = bundlePath() + "/Contents/Resources/moduleinfo.json";
        const std::string text = readFile(path);
        ASSERT_FALSE(text.empty()) << path;
        std::string error;
        ASSERT_TRUE(testjson::Reader::parse(text, json, error)) << path << ": " << error;
        ASSERT_EQ(json.kind, testjson::Value::Kind::object);
        factory2 = query<IPluginFactory2>(factory);
        ASSERT_NE(factory2, nullptr);
    }
    void TearDown() override
    {
        // SetUp may have stopped before the query, hence the null test. This reference must go
        // before the base TearDown, which expects its own release to bring the factory's count to
        // zero.
        if (factory2 != nullptr)
            factory2->release();
        ModuleTest::TearDown();
    }

    testjson::Value json;
    IPluginFactory2* factory2 = nullptr;
};

} // namespace

TEST_F(ModuleInfoFile, HoldsOnlyTheKeysHostsKnowAndNamesTheBundle)
{
    // Hosts may refuse the whole file for a key they do not know, and need the required ones.
    EXPECT_EQ(keysOf(json), (std::set<std::string>{"Name", "Version", "Factory Info",
                                                   "Compatibility", "Classes"}));
    EXPECT_EQ(json.members.size(), 5u) << "a key appears twice";
    // The name in the file has no extension: a folder "A.vst3" needs the Name "A".
    const std::string bundle = bundlePath();
    const std::string folder = bundle.substr(bundle.find_last_of("/\\") + 1);
    EXPECT_EQ(textOf(json, "Name") + ".vst3", folder);
    const testjson::Value* compatibility = json.find("Compatibility");
    ASSERT_NE(compatibility, nullptr);
    EXPECT_EQ(compatibility->kind, testjson::Value::Kind::array);
    EXPECT_TRUE(compatibility->items.empty());
}

TEST_F(ModuleInfoFile, FactoryInfoMatchesTheFactory)
{
    PFactoryInfo info{};
    ASSERT_EQ(factory2->getFactoryInfo(&info), kResultOk);
    const testjson::Value* factoryInfo = json.find("Factory Info");
    ASSERT_NE(factoryInfo, nullptr);
    EXPECT_EQ(keysOf(*factoryInfo), (std::set<std::string>{"Vendor", "URL", "E-Mail", "Flags"}));
    EXPECT_EQ(textOf(*factoryInfo, "Vendor"), field(info.vendor));
    EXPECT_EQ(textOf(*factoryInfo, "URL"), field(info.url));
    EXPECT_EQ(textOf(*factoryInfo, "E-Mail"), field(info.email));

    const testjson::Value* flags = factoryInfo->find("Flags");
    ASSERT_NE(flags, nullptr);
    // Pairs each JSON key with the bit of the factory's flags it mirrors. Flags of 16, for
    // example, need "Unicode" true and the other two false.
    const struct {
        const char* key;
        int32 bit;
    } flagBits[] = {{"Unicode", 1 << 4},
                    {"Classes Discardable", 1 << 0},
                    {"Component Non Discardable", 1 << 3}};
    // Together with the lookups below, the count proves that each of the three keys is there once
    // and nothing else is.
    EXPECT_EQ(flags->members.size(), std::size(flagBits));
    for (const auto& flag : flagBits) {
        const testjson::Value* value = flags->find(flag.key);
        ASSERT_NE(value, nullptr) << flag.key;
        EXPECT_EQ(value->kind, testjson::Value::Kind::boolean) << flag.key;
        EXPECT_EQ(value->boolean, (info.flags & flag.bit) != 0) << flag.key;
    }
}

TEST_F(ModuleInfoFile, ClassesMatchTheFactoryClassByClass)
{
    const testjson::Value* classes = json.find("Classes");
    ASSERT_NE(classes, nullptr);
    ASSERT_EQ(classes->kind, testjson::Value::Kind::array);
    // Fatal, because the loop uses the factory's index to reach into the JSON array and a shorter
    // array would be read past its end. The order of classes must agree too.
    ASSERT_EQ(static_cast<int32>(classes->items.size()), factory2->countClasses());

    for (int32 index = 0; index < factory2->countClasses(); ++index) {
        SCOPED_TRACE("class " + std::to_string(index));
        PClassInfo2 info{};
        ASSERT_EQ(factory2->getClassInfo2(index, &info), kResultOk);
        const testjson::Value& entry = classes->items[static_cast<size_t>(index)];
        EXPECT_EQ(keysOf(entry), (std::set<std::string>{"CID", "Category", "Name", "Vendor",
                                                        "Version", "SDKVersion", "Sub Categories",
                                                        "Class Flags", "Cardinality"}));

        // Hosts compare the text with the id they read from the factory.
        UidBytes fromText{};
        ASSERT_TRUE(cidBytes(textOf(entry, "CID"), fromText)) << textOf(entry, "CID");
        UidBytes fromFactory{};
        std::memcpy(fromFactory.data(), info.cid, 16);
        EXPECT_EQ(fromText, fromFactory) << textOf(entry, "CID");

        EXPECT_EQ(textOf(entry, "Category"), field(info.category));
        EXPECT_EQ(textOf(entry, "Name"), field(info.name));
        EXPECT_EQ(textOf(entry, "Vendor"), field(info.vendor));
        EXPECT_EQ(textOf(entry, "Version"), field(info.version));
        EXPECT_EQ(textOf(entry, "SDKVersion"), field(info.sdkVersion));

        const testjson::Value* sub = entry.find("Sub Categories");
        ASSERT_NE(sub, nullptr);
        // The file lists sub categories as an array while the factory packs them into one string,
        // so ["A", "B"] has to join to "A|B". An empty array matches an empty field.
        std::string joined;
        for (const testjson::Value& item : sub->items)
            joined += (joined.empty() ? "" : "|") + item.text;
        EXPECT_EQ(joined, field(info.subCategories));

        const testjson::Value* classFlags = entry.find("Class Flags");
        const testjson::Value* cardinality = entry.find("Cardinality");
        ASSERT_NE(classFlags, nullptr);
        ASSERT_NE(cardinality, nullptr);
        // The reader keeps numbers as double, which holds each 32-bit integer exactly, so
        // comparing for equality is sound here.
        EXPECT_EQ(classFlags->number, static_cast<double>(info.classFlags));
        EXPECT_EQ(cardinality->number, static_cast<double>(info.cardinality));
    }
    // The module's version is its classes' version.
    EXPECT_EQ(textOf(json, "Version"), textOf(classes->items[0], "Version"));
}

TEST(Bundle, CarriesTheLicenceOfItsBuiltInFont)
{
    // A missing licence file reads as an empty string, and then all three searches fail.
    const std::string licence =
        readFile(bundlePath() + "/Contents/Resources/DejaVuSans-LICENSE.txt");
    EXPECT_NE(licence.find("DejaVu"), std::string::npos);
    EXPECT_NE(licence.find("Bitstream Vera"), std::string::npos);
    EXPECT_NE(licence.find("Permission is hereby granted"), std::string::npos);
}
