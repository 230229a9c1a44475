/*
 * Builds two shader programs that share one vertex stage, a plain copy and a glyph effect, and
 * draws either through the same Draw call. Create must succeed before Draw, and Release ends the
 * cycle; all three need the same GL context current. Draw takes the program as an argument, so the
 * caller chooses which one runs.
 */
#include "GlyphBaseline.h"

#include "GLState.h"

namespace host {

namespace {

// Makes one triangle from the vertex number alone, with no buffer. Vertices 0, 1 and 2 get uv
// (0,0), (2,0) and (0,2), hence positions (-1,-1), (3,-1) and (-1,3). The part inside the viewport
// covers it fully, with uv from 0 to 1.
const char* kVertex = R"glsl(#version 410 core
out vec2 uv;
void main() {
    vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    uv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)glsl";

const char* kCopy = R"glsl(#version 410 core
in vec2 uv;
out vec4 color;
uniform sampler2D inputTexture;
uniform vec2 maxUV;
void main() { color = texture(inputTexture, uv * maxUV); }
)glsl";

// Blank . : - = + * # % @ as 5x5 bitmaps, row-major from the top, bit 24 first.
const char* kGlyph = R"glsl(#version 410 core
in vec2 uv;
out vec4 color;
uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 resolution;
uniform vec2 cellSize;
const int kGlyphs[10] = int[10](0, 4096, 4194432, 14336, 1016800, 4357252, 11512810, 11533764, 27070835,
                                15324974);
void main() {
    vec2 pixel = uv * resolution;
    vec2 cell = floor(pixel / cellSize);
    vec2 centre = (cell + 0.5) * cellSize / resolution;
    vec2 quarter = 0.25 * cellSize / resolution;
    vec4 c = 0.5 * texture(inputTexture, centre * maxUV) +
             0.25 * (texture(inputTexture, clamp(centre + quarter, 0.0, 1.0) * maxUV) +
                     texture(inputTexture, clamp(centre - quarter, 0.0, 1.0) * maxUV));
    vec3 straight = c.a > 0.0001 ? c.rgb / c.a : vec3(0.0);
    float level = pow(clamp(dot(straight, vec3(0.299, 0.587, 0.114)), 0.0, 1.0), 0.8);
    int glyph = kGlyphs[clamp(int(level * 10.0), 0, 9)];
    vec2 grid = fract(pixel / cellSize) * 5.0;
    ivec2 bit = ivec2(floor(grid));
    float on = float((glyph >> (24 - (4 - bit.y) * 5 - bit.x)) & 1);
    vec2 edge = abs(fract(grid) - 0.5);
    float soft = 1.0 - smoothstep(0.42, 0.5, max(edge.x, edge.y));
    float a = clamp(on * soft + 0.15 * level, 0.0, 1.0) * c.a;
    color = vec4(mix(straight, vec3(level), 0.3) * a, a);
}
)glsl";

}  // namespace

// The vertex array is generated even when a program fails to build, so Release is still due after
// false.
bool GlyphBaseline::Create() {
    copy = LinkProgram(kVertex, kCopy);
    glyph = LinkProgram(kVertex, kGlyph);
    // It stays without attributes, but a core profile refuses to draw with no vertex array bound.
    glGenVertexArrays(1, &vao);
    return copy != 0 && glyph != 0;
}

// GL ignores the name 0 in these calls, so this also works after a partly failed Create or a
// second time.
void GlyphBaseline::Release() {
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(copy);
    glDeleteProgram(glyph);
    copy = glyph = vao = 0;
}

void GlyphBaseline::Draw(GLuint program, const hostabi::FFGLTextureStruct& input, int width, int height,
                         float cellPixels) const {
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, input.Handle);
    glUniform1i(glGetUniformLocation(program, "inputTexture"), 0);
    // The picture may fill only part of its texture: 1280 of 2048 texels gives 0.625. The cast
    // keeps this from being an integer division, which would give 0.
    glUniform2f(glGetUniformLocation(program, "maxUV"), static_cast<float>(input.Width) / input.HardwareWidth,
                static_cast<float>(input.Height) / input.HardwareHeight);
    // The copy program has no resolution or cellSize. Their location is then -1, which GL silently
    // ignores, so one Draw serves both programs.
    glUniform2f(glGetUniformLocation(program, "resolution"), static_cast<float>(width), static_cast<float>(height));
    // Cells are narrower than tall: a height of 20 gives a width of 13.2 pixels.
    glUniform2f(glGetUniformLocation(program, "cellSize"), cellPixels * 0.66f, cellPixels);
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // Bindings end at 0, not at their earlier values, and unit 0 stays active.
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
}

}  // namespace host
