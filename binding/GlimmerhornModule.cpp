// Glimmerhorn's declarations to the kit's VST 3 layer: what hosts see of the module beyond the
// processor's own identity and parameters.
#include "kit/vst3/host/ModuleDescription.h"
#include "plugin/GlimmerhornPlugin.h"

namespace kit::vst3 {

const ModuleDescription& moduleDescription()
{
    static const ModuleDescription description = [] {
        ModuleDescription d;
        d.createPlugin = &glimmerhorn::createPlugin;
        // Projects saved by hosts find the plug-in by identifiers built from these codes:
        // they must never change. The prefix code is the one every class id of this layout
        // starts with (bytes 20 46 50 44 once stored).
        d.kitCode = 0x44504620u;
        d.componentRole = fourCharCode("clas");
        d.controllerRole = fourCharCode("ctrl");
        d.makerCode = fourCharCode("Qrvn");
        d.subCategories = "Fx|Pitch Shift|Stereo";
        d.sdkVersion = "VST 3.7.4";
        d.inputBusName = "Audio Input";
        d.outputBusName = "Audio Output";
        d.sampleRate = 44100.0;
        d.bufferSize = 512;
        return d;
    }();
    return description;
}

} // namespace kit::vst3
