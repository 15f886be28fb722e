// Renders the fixed session of ModuleRender through a module and writes the results into a
// folder, as the reference that the other platform's module is compared with.
// Usage: glimmerhorn-module-probe <module binary> <output folder>
#include "tests/windows/ModuleRender.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <module binary> <output folder>\n", argv[0]);
        return 2;
    }
    const moduleparity::Rendering rendering = moduleparity::renderThroughModule(argv[1]);
    std::string error = rendering.error;
    if (error.empty() && moduleparity::writeRendering(rendering, argv[2], error))
        return 0;
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
}
