/*
 * Passes the arguments after the program name to runRenderTool() and offers stderr for the
 * progress bar only when it is a terminal.
 */
#include "plugin/GlimmerhornPlugin.h"
#include "tools/render/RenderTool.h"

#include <iostream>
#include <unistd.h>

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::FILE* progress = isatty(STDERR_FILENO) ? stderr : nullptr;
    return glimmerhorn::render::runRenderTool(&glimmerhorn::createPlugin, args, std::cout,
                                              std::cerr, progress);
}
