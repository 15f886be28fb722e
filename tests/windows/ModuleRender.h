// One fixed session through a built module, run the same way by the Linux and the Windows
// module so that their results can be compared: the default state chunk, then a transposition
// set through process-call parameter changes, a rendered test signal and the chunk after it.
#pragma once

#include <string>
#include <vector>

namespace moduleparity {

struct Rendering {
    std::string error; // empty on success
    std::string defaultChunk;
    std::string changedChunk;
    std::vector<float> left;
    std::vector<float> right;
};

Rendering renderThroughModule(const std::string& modulePath);

// The reference files of one rendering inside a folder.
bool writeRendering(const Rendering& rendering, const std::string& folder, std::string& error);
bool readRendering(const std::string& folder, Rendering& rendering, std::string& error);

} // namespace moduleparity
