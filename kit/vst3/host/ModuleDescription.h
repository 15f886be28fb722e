// What a program tells the VST 3 layer about itself beyond its kit::Plugin declarations: how
// to create its processor (and editor), the codes its class identifiers are built from, its
// host categories and bus names. The program's binding defines moduleDescription(); this layer
// never names the program.
#pragma once

#include "kit/Plugin.h"
#include "kit/ui/UI.h"

#include <cstdint>

namespace kit::vst3 {

// A four-character code abcd as the number a * 2^24 + b * 2^16 + c * 2^8 + d.
constexpr uint32_t fourCharCode(const char (&code)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[3]));
}

struct ModuleDescription {
    kit::PluginFactory createPlugin = nullptr;
    // The editor; null while the module offers none.
    kit::ui::UIFactory createUI = nullptr;

    // Class identifiers are four words stored little-endian: kitCode, the role code,
    // the processor's unique id, makerCode. Hosts find saved projects' plug-ins by them.
    uint32_t kitCode = 0;
    uint32_t componentRole = 0;
    uint32_t controllerRole = 0;
    uint32_t makerCode = 0;

    const char* subCategories = "Fx"; // '|'-separated
    const char* sdkVersion = "";
    const char* inputBusName = "Audio Input";
    const char* outputBusName = "Audio Output";

    // The processor that answers identity queries for the factory is created with these.
    double sampleRate = 44100.0;
    uint32_t bufferSize = 512;
};

// Defined by the program's binding.
const ModuleDescription& moduleDescription();

} // namespace kit::vst3
