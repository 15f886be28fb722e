// The whole program behind main(): command line in, exit status out.
#pragma once

#include "kit/Plugin.h"

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace glimmerhorn::render {

enum ExitStatus : int {
    kExitSuccess = 0,
    kExitFileError = 1,
    kExitUsageError = 2,
};

// args excludes the program name. Renders through processors that createPlugin makes. Help goes
// to out, messages to err (each a single line starting "glimmerhorn-render: "); the progress
// bar is drawn on progress when it is not null.
int runRenderTool(kit::PluginFactory createPlugin, const std::vector<std::string>& args,
                  std::ostream& out, std::ostream& err, std::FILE* progress);

} // namespace glimmerhorn::render
