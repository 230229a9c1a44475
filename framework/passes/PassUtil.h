// The one shape of every pass, drawn through the pass runner: bind the target, set the viewport to
// it, bind the program, bind each texture with the runner's sampler on its fixed unit, set
// uniforms, draw the quad once. Nothing is unbound after a pass: the runner puts the host's state
// back once, when the drawing call ends.
#pragma once

#include "framework/passes/PassRunner.h"

namespace quarn {

// Draws `program` over the whole of `target` as the pass `pass`. `setUniforms(program)` sets the
// non-sampler uniforms with the program bound.
template <typename SetUniforms>
void DrawPass(PassRunner& runner, const PassName& pass, const RenderTarget& target, ffgl::ShaderProgram& program,
              std::initializer_list<PassSampler> samplers, SetUniforms&& setUniforms) {
    if (!target.Exists()) return;
    runner.Draw(pass, PassTarget::Of(target), program, samplers, setUniforms, [] {});
}

}  // namespace quarn
