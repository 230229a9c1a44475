// Render scale output: the pooled scaled target the main pass draws into while the output is scaled
// down, and the blit that brings it to the host's viewport.
#pragma once

#include "framework/Controls.h"
#include "framework/passes/PassRunner.h"
#include "gl/Program.h"
#include "gl/SharedTargetPool.h"

namespace quarn {

class ScaledOutput {
public:
    // The blit program (made on the first scaled frame; one that failed is not tried again until
    // Release) and a pooled target of the render size. True when the main pass draws into the
    // target this frame: only below full scale. At full scale the pool reference is kept for a return
    // to a lower scale.
    bool Prepare(float renderScale, int renderWidth, int renderHeight);
    // Starts building the blit program ahead of the first scaled frame.
    void BuildAhead();
    // The scaled picture over the host viewport.
    void Run(PassRunner& runner, const GLint hostViewport[4]);
    // Gives the pool reference and the program back.
    void Release();

    const SharedTarget* Target() const { return target.Get(); }

private:
    ffgl::ShaderProgram blitProgram;
    SharedTargetLease target;
};

// Render_Scale.
ControlRows OutputControls();

}  // namespace quarn
