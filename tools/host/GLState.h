// A snapshot of the GL state a plugin must hand back to its host unchanged, and a comparison that names every
// item that differs. Capturing and comparing leave the context as they found it.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace host {

constexpr int kCheckedTextureUnits = 16;

struct GLState {
    int drawFramebuffer = 0;
    int readFramebuffer = 0;
    std::array<int, 4> viewport{};
    int program = 0;
    int activeTexture = 0;  // GL_TEXTURE0 + unit
    std::array<int, kCheckedTextureUnits> texture2D{};
    int vertexArray = 0;
    int arrayBuffer = 0;
    int elementArrayBuffer = 0;  // part of the bound VAO's state
    bool blend = false;
    std::array<int, 4> blendFunc{};      // src rgb, dst rgb, src alpha, dst alpha
    std::array<int, 2> blendEquation{};  // rgb, alpha
    bool depthTest = false;
    int depthFunc = 0;
    bool depthMask = true;
    bool scissorTest = false;
    std::array<int, 4> scissorBox{};
    std::array<bool, 4> colorMask{};
    bool cullFace = false;
    int packAlignment = 4;
    int unpackAlignment = 4;
};

// Reads the state of the current context.
GLState CaptureGLState();

// One line per differing item, "item: expected X, found Y"; empty when equal.
std::vector<std::string> DiffGLState(const GLState& expected, const GLState& found);

// The FFGL default state a host hands to a plugin, plus deliberately non-default values for state a plugin has no
// business touching (scissor box, pixel-store alignment), all legal under the FFGL host contract.
void ApplyLegalHostState(int hostFramebuffer, const std::array<int, 4>& viewport);

// Stress state beyond the FFGL default-state contract: textures bound on several units, a program, a VAO and an
// array buffer, another active unit. A plugin that restores what it found, rather than binding 0, passes.
struct DirtyHostObjects {
    unsigned int program = 0;
    unsigned int vertexArray = 0;
    unsigned int arrayBuffer = 0;
    std::vector<unsigned int> textures;
};
DirtyHostObjects CreateDirtyHostObjects();

// Compiles and links a vertex and a fragment text; 0 when either fails.
unsigned LinkProgram(const char* vertex, const char* fragment);
void ApplyDirtyHostState(const DirtyHostObjects& objects);
void ReleaseDirtyHostObjects(DirtyHostObjects& objects);

}  // namespace host
