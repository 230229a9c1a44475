// An effect of the family that switches on all three kinds of effect memory and whose shaders
// write values a test can work out by hand: the pre-pass writes its uv, the state adds stateDt
// each iteration and records the iteration, and the main pass shows whichever product the
// "Show" control picks (0 pre, 1 state, 2..5 echoTex0..3).
#pragma once

#include "framework/FXBase.h"

namespace quarn::testing {

struct MemorySetup {
    bool pre = true;
    float preScale = 0.5f;
    int preFixedWidth = 0, preFixedHeight = 0;
    bool state = true;
    float stateScale = 1.0f;
    int stateIterations = 3;
    int historyFrames = 2;
    float historyScale = 0.5f;
    bool delayControl = false;  // a "Delay" control of 0.25 s
};

// The setup the next MemoryTestEffect is built with (effects are made by default construction).
inline MemorySetup& NextMemorySetup() {
    static MemorySetup setup;
    return setup;
}

// step(1e9, …) of the inputs is 0 but keeps every sampler in the program.
inline const char* const kMemoryTestSource = R"(
float keepInputs(vec2 uv)
{
    return step(1e9, texture(inputTexture, uv).a + texture(maskField, uv).a + texture(motionField, uv).a +
                         texture(physField, uv).a);
}
vec4 fxPre(vec2 uv)
{
    return vec4(uv, -2.0, 1.0 + keepInputs(uv));
}
vec4 fxState(vec2 uv)
{
    vec4 previous = stateCell(uv);
    float keep = keepInputs(uv) + step(1e9, preAt(uv).a);
    return vec4(previous.r + stateDt + keep, float(stateIter), previous.b * 100.0 + 1000.0, -1.0);
}
void main()
{
    vec2 uv = i_uv / maxUV;
    // Keeps the memory uniforms in the program so a test can read back what the frame set.
    float keep = step(1e9, dot(echoAge, vec4(1.0)) + float(echoCount) + stateDt + stateTexel.x + preTexel.x);
    int show = int(Show + 0.5);
    if (show == 0) {
        vec4 p = preAt(uv);
        fragColor = vec4(p.xy, -p.z * 0.25, 1.0);
    } else if (show == 1) {
        vec4 s = stateCell(uv);
        fragColor = vec4(s.g * 0.25, s.r * 10.0, s.b / 65000.0, 1.0);
    } else {
        fragColor = echoAt(show - 2, uv);
    }
    fragColor += vec4(keep);
}
)";

class MemoryTestEffect : public FXBase {
public:
    MemoryTestEffect() {
        const MemorySetup& s = NextMemorySetup();
        AddRange("Show", 0.0f, 0.0f, 10.0f);
        if (s.delayControl) AddRange("Delay", 0.25f, 0.0f, 2.0f);
        if (s.pre) EnablePre(s.preScale, 1036800.0, s.preFixedWidth, s.preFixedHeight);
        if (s.state) EnableState(s.stateScale, s.stateIterations);
        if (s.historyFrames > 0) EnableHistory(s.historyFrames, s.historyScale);
        FinishEffect(kMemoryTestSource, false, 0, 2);
    }

    // What the main pass had bound at its draw: the texture on units 4, 8, 9..12 and the unit each
    // memory sampler was set to.
    struct Seen {
        GLint unitTexture[16] = {};
        GLint preTex = -1, stateTex = -1, echoTex[4] = {-1, -1, -1, -1};
    };
    Seen seen;

    void OnBeforeMainDraw() override {
        GLint active = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        for (GLuint unit : {4u, 8u, 9u, 10u, 11u, 12u}) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &seen.unitTexture[unit]);
        }
        glActiveTexture(static_cast<GLenum>(active));
        // The frame may draw with a variant of the main program; read what is bound.
        GLint bound = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &bound);
        drawn = static_cast<GLuint>(bound);
        const GLuint program = drawn;
        glGetUniformiv(program, glGetUniformLocation(program, "preTex"), &seen.preTex);
        glGetUniformiv(program, glGetUniformLocation(program, "stateTex"), &seen.stateTex);
        const char* names[4] = {"echoTex0", "echoTex1", "echoTex2", "echoTex3"};
        for (int i = 0; i < 4; ++i) glGetUniformiv(program, glGetUniformLocation(program, names[i]), &seen.echoTex[i]);
    }

    // The program the last main pass drew with.
    GLuint MainProgram() const { return drawn ? drawn : shader.Handle(); }
    GLuint drawn = 0;
};

}  // namespace quarn::testing
