// One full editor frame drawn on the Cairo canvas, as a host's 60 Hz redraw asks for it.
#include "kit/cairo/ImageCanvas.h"
#include "ui/GlimmerhornUI.h"

#include <benchmark/benchmark.h>

namespace {

void editorFrame(benchmark::State& state)
{
    const double scale = static_cast<double>(state.range(0));
    glimmerhorn::GlimmerhornUI ui(scale);
    // Something in every group: arcs, links, a running LFO.
    ui.parameterChanged(0, 1250.0f);
    ui.parameterChanged(2, -300.0f);
    ui.parameterChanged(4, 1.0f);
    ui.parameterChanged(15, 240.0f);
    kit::cairo::ImageCanvas image(static_cast<int>(ui.getWidth()),
                                  static_cast<int>(ui.getHeight()));
    // The editor covers every pixel itself, as in a window's back buffer: nothing is cleared.
    for (auto _ : state) {
        ui.display(image.canvas());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(editorFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
