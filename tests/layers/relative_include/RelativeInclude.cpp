// A layer over the GL toolkit that reaches the framework by a path relative to its own folder. The compiler
// would find the header whatever include directories the layer has; the layer's include check refuses the
// line before anything compiles.
#include "../../../framework/FrameMath.h"

int ProbeRenderSide() {
    return quarn::RenderSideFor(100, 0.5f);
}
