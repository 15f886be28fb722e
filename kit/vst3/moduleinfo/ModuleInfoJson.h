// The bundle's Contents/Resources/moduleinfo.json, written from what a factory reports, so the
// file hosts read instead of loading the module cannot drift from the module itself.
#pragma once

#include "kit/vst3/abi/Interfaces.h"

#include <string>

namespace kit::vst3 {

// How the target platform turns 16 identifier bytes back into the four words hosts print.
enum class UidLayout {
    wordsBigEndian, // every platform but Windows
    windowsGuid,    // first word and the halves of the second little-endian
};

// 32 upper-case hex digits: the four words of the identifier, as the target's hosts print it.
std::string uidText(const TUID cid, UidLayout layout);

// The whole file for a module named `moduleName` (the bundle name without ".vst3"); the module
// version is the first class's. Empty if the factory does not answer.
std::string moduleInfoJson(IPluginFactory& factory, const std::string& moduleName,
                           UidLayout layout);

} // namespace kit::vst3
