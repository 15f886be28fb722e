// Writes moduleinfo.json for the module whose sources this program is linked with, asking the
// same factory code hosts reach through GetPluginFactory.
// Usage: write-moduleinfo NAME linux|windows OUTPUT
#include "kit/vst3/host/ModuleInfo.h"
#include "kit/vst3/moduleinfo/ModuleInfoJson.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    using namespace kit::vst3;
    // A wrong call exits with 2; a factory or file failure exits with 1.
    if (argc != 4 || (std::strcmp(argv[2], "linux") != 0 && std::strcmp(argv[2], "windows") != 0)) {
        std::fprintf(stderr, "usage: %s NAME linux|windows OUTPUT\n", argv[0]);
        return 2;
    }
    const UidLayout layout =
        std::strcmp(argv[2], "windows") == 0 ? UidLayout::windowsGuid : UidLayout::wordsBigEndian;

    // The factory is created, read and released between enterModule and exitModule. The JSON is a
    // string of its own and outlives both.
    enterModule();
    IPluginFactory* factory = createPluginFactory();
    const std::string json = factory != nullptr ? moduleInfoJson(*factory, argv[1], layout) : "";
    if (factory != nullptr)
        factory->release();
    exitModule();
    if (json.empty()) {
        std::fprintf(stderr, "%s: the factory did not describe its classes\n", argv[0]);
        return 1;
    }

    const std::string path = argv[3];
    // The text goes to a neighbouring file that is renamed once complete, so a failed write leaves
    // no half-written file under the final name.
    const std::string partial = path + ".part";
    FILE* file = std::fopen(partial.c_str(), "wb");
    bool written = file != nullptr && std::fwrite(json.data(), 1, json.size(), file) == json.size();
    // fclose stands first in the condition so that it runs even after a short write; buffered data
    // may fail to reach the disk only here.
    if (file != nullptr)
        written = std::fclose(file) == 0 && written;
    if (!written || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
        std::remove(partial.c_str());
        return 1;
    }
    return 0;
}
