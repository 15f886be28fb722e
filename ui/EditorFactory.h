// The editor's factory on its own, for the binding: it needs neither the editor's class nor
// its parameter table, which share names with the processor's.
#pragma once

#include "kit/ui/UI.h"

#include <memory>

namespace glimmerhorn {

// A new editor for the host's system scale factor.
std::unique_ptr<kit::ui::UI> createGlimmerhornUI(double scaleFactor);

} // namespace glimmerhorn
