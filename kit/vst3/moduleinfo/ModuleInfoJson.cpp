/*
 * Turns what a plug-in factory reports into the text of a JSON document. moduleInfoJson asks the
 * factory for IPluginFactory2, walks its classes in index order and passes each value straight to
 * a JsonWriter, which builds a single string in call order. Class identifiers go through uidText
 * first, and fixed-size char fields through field(). The text is handed over only after every
 * class has answered, so a caller gets either the whole document or an empty string.
 */
#include "kit/vst3/moduleinfo/ModuleInfoJson.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

namespace kit::vst3 {

// The bytes are printed in memory order for wordsBigEndian. For windowsGuid they are reordered in
// a local copy first: a cid starting with the bytes 78 56 34 12 prints as 12345678. The last eight
// bytes are the same in both layouts.
std::string uidText(const TUID cid, UidLayout layout)
{
    uint8_t b[16];
    std::memcpy(b, cid, 16);
    if (layout == UidLayout::windowsGuid) {
        // Undo the GUID's little-endian Data1, Data2 and Data3.
        std::swap(b[0], b[3]);
        std::swap(b[1], b[2]);
        std::swap(b[4], b[5]);
        std::swap(b[6], b[7]);
    }
    std::string text;
    char digits[3];
    for (uint8_t byte : b) {
        std::snprintf(digits, sizeof(digits), "%02X", byte);
        text += digits;
    }
    return text;
}

namespace {

// The fixed-size char fields of the factory structs, up to their first zero byte.
template <size_t N> std::string_view field(const char (&chars)[N])
{
    // strnlen stops at N, so a field filled to its last char without a zero byte is still read
    // within its bounds.
    return std::string_view(chars, strnlen(chars, N));
}

// Commas and indentation follow from the order of calls, so each open() needs its close(), and an
// array element needs item() before it; key() calls item() itself. One first_ flag serves all
// nesting levels: after a close() the enclosing level holds at least the container just closed, so
// its next item needs a comma.
class JsonWriter {
  public:
    void open(char bracket)
    {
        text_ += bracket;
        first_ = true;
        ++depth_;
    }
    void close(char bracket)
    {
        // The depth drops before the line break, so the closing bracket lines up with the line
        // that opened the container.
        --depth_;
        newline();
        text_ += bracket;
        first_ = false;
    }
    void key(std::string_view name)
    {
        item();
        string(name);
        text_ += ": ";
    }
    // An array element.
    void item()
    {
        if (!first_)
            text_ += ',';
        newline();
        first_ = false;
    }
    void string(std::string_view value)
    {
        text_ += '"';
        for (char c : value) {
            // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for
            // control characters below 0x20.
            const auto u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                text_ += '\\';
                text_ += c;
            } else if (u < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof(escaped), "\\u%04X", u);
                text_ += escaped;
            } else {
                text_ += c; // UTF-8 passes through
            }
        }
        text_ += '"';
    }
    void boolean(bool value) { text_ += value ? "true" : "false"; }
    void number(long long value) { text_ += std::to_string(value); }
    std::string finish() { return text_ + '\n'; }

  private:
    void newline()
    {
        text_ += '\n';
        text_.append(static_cast<size_t>(depth_) * 2, ' ');
    }

    std::string text_;
    int depth_ = 0;
    bool first_ = true;
};

} // namespace

std::string moduleInfoJson(IPluginFactory& factory, const std::string& moduleName, UidLayout layout)
{
    void* found = nullptr;
    // A factory without IPluginFactory2 gives an empty text. On success the query has added a
    // reference, which the release() at the end gives back.
    if (factory.queryInterface(iidOf<IPluginFactory2>(), &found) != kResultOk || found == nullptr)
        return {};
    auto* factory2 = static_cast<IPluginFactory2*>(found);

    std::string result;
    PFactoryInfo factoryInfo{};
    const int32 count = factory2->countClasses();
    PClassInfo2 first{};
    // A factory with no classes also ends up with the empty result, since the module's version is
    // read from class 0.
    if (factory2->getFactoryInfo(&factoryInfo) == kResultOk && count > 0 &&
        factory2->getClassInfo2(0, &first) == kResultOk) {
        JsonWriter json;
        json.open('{');
        json.key("Name");
        json.string(moduleName);
        json.key("Version");
        json.string(field(first.version));

        json.key("Factory Info");
        json.open('{');
        json.key("Vendor");
        json.string(field(factoryInfo.vendor));
        json.key("URL");
        json.string(field(factoryInfo.url));
        json.key("E-Mail");
        json.string(field(factoryInfo.email));
        json.key("Flags");
        json.open('{');
        json.key("Unicode");
        json.boolean((factoryInfo.flags & kUnicode) != 0);
        json.key("Classes Discardable");
        json.boolean((factoryInfo.flags & kClassesDiscardable) != 0);
        json.key("Component Non Discardable");
        json.boolean((factoryInfo.flags & kComponentNonDiscardable) != 0);
        json.close('}');
        json.close('}');

        json.key("Compatibility");
        json.open('[');
        json.close(']');

        json.key("Classes");
        json.open('[');
        bool complete = true;
        for (int32 index = 0; index < count && complete; ++index) {
            PClassInfo2 info{};
            // One class that cannot be read ends the loop and discards the whole text.
            complete = factory2->getClassInfo2(index, &info) == kResultOk;
            if (!complete)
                break;
            // open() writes no comma, so item() has to separate this class object from the one
            // before.
            json.item();
            json.open('{');
            json.key("CID");
            json.string(uidText(info.cid, layout));
            json.key("Category");
            json.string(field(info.category));
            json.key("Name");
            json.string(field(info.name));
            json.key("Vendor");
            json.string(field(info.vendor));
            json.key("Version");
            json.string(field(info.version));
            json.key("SDKVersion");
            json.string(field(info.sdkVersion));
            json.key("Sub Categories");
            json.open('[');
            // Splits at each bar: "Fx|Delay" gives "Fx" and then "Delay". The last piece has no
            // bar, so find() returns npos, substr takes all that is left and the loop ends. An
            // empty field gives an empty array, and a trailing bar adds no entry.
            std::string_view rest = field(info.subCategories);
            while (!rest.empty()) {
                const size_t bar = rest.find('|');
                json.item();
                json.string(rest.substr(0, bar));
                rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
            }
            json.close(']');
            json.key("Class Flags");
            json.number(info.classFlags);
            json.key("Cardinality");
            json.number(info.cardinality);
            json.close('}');
        }
        json.close(']');
        json.close('}');
        if (complete)
            result = json.finish();
    }
    factory2->release();
    return result;
}

} // namespace kit::vst3
