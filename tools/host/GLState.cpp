/*
 * Reads the GL state of the current context into a plain struct, turns the differences between two
 * such structs into text, and puts a context into known states for a plugin to start from. To
 * check a call, capture before and after it and pass the first capture to DiffGLState as expected,
 * the second as found. The dirty objects must be created before they are applied and released
 * last, with the same context current. Nothing is kept here between calls: the state lives in the
 * GL context and in the caller's structs.
 */
#include "GLState.h"

#include <glad/gl.h>

#include <sstream>

namespace host {

namespace {

// The 0 it starts from is what comes back if GL rejects the name, since a failed query writes
// nothing.
int GetInt(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// GL writes as many values as the name defines and knows nothing of N, so N must be at least that
// count: 4 for a viewport or a scissor box.
template <size_t N>
std::array<int, N> GetInts(GLenum name) {
    GLint values[N] = {};
    glGetIntegerv(name, values);
    std::array<int, N> result{};
    for (size_t i = 0; i < N; ++i) result[i] = values[i];
    return result;
}

bool GetBool(GLenum name) {
    GLboolean value = GL_FALSE;
    glGetBooleanv(name, &value);
    return value != GL_FALSE;
}

template <typename T>
std::string Text(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// For a bool this plain function wins over the template above, so flags print as words instead of
// 1 and 0. It has to stand before the array version and Compare, which would otherwise not find it
// for built-in types.
std::string Text(bool value) {
    return value ? "on" : "off";
}

// Formats each element through the overload for its type: a viewport gives "(0, 0, 640, 480)", a
// colour mask "(on, on, on, off)".
template <typename T, size_t N>
std::string Text(const std::array<T, N>& values) {
    std::string result = "(";
    for (size_t i = 0; i < N; ++i) {
        if (i) result += ", ";
        result += Text(values[i]);
    }
    return result + ")";
}

// Both values share one T, so an item is compared and printed in the same form. Equal values add
// nothing, which is why an empty list means no difference.
template <typename T>
void Compare(std::vector<std::string>& out, const std::string& item, const T& expected, const T& found) {
    if (!(expected == found)) out.push_back(item + ": expected " + Text(expected) + ", found " + Text(found));
}

}  // namespace

// Only the active texture unit has to change while reading, because a 2D binding can be queried
// only for the unit that is active.
GLState CaptureGLState() {
    GLState s;
    s.drawFramebuffer = GetInt(GL_DRAW_FRAMEBUFFER_BINDING);
    s.readFramebuffer = GetInt(GL_READ_FRAMEBUFFER_BINDING);
    s.viewport = GetInts<4>(GL_VIEWPORT);
    s.program = GetInt(GL_CURRENT_PROGRAM);
    // Must be read before the loop below, which moves the active unit; read later, it would record
    // the loop's last unit.
    s.activeTexture = GetInt(GL_ACTIVE_TEXTURE);
    for (int unit = 0; unit < kCheckedTextureUnits; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        s.texture2D[unit] = GetInt(GL_TEXTURE_BINDING_2D);
    }
    // Puts back the unit saved above. Without this the capture itself would alter the state it is
    // checking.
    glActiveTexture(static_cast<GLenum>(s.activeTexture));
    s.vertexArray = GetInt(GL_VERTEX_ARRAY_BINDING);
    s.arrayBuffer = GetInt(GL_ARRAY_BUFFER_BINDING);
    s.elementArrayBuffer = GetInt(GL_ELEMENT_ARRAY_BUFFER_BINDING);
    s.blend = glIsEnabled(GL_BLEND) != GL_FALSE;
    s.blendFunc = {GetInt(GL_BLEND_SRC_RGB), GetInt(GL_BLEND_DST_RGB), GetInt(GL_BLEND_SRC_ALPHA),
                   GetInt(GL_BLEND_DST_ALPHA)};
    s.blendEquation = {GetInt(GL_BLEND_EQUATION_RGB), GetInt(GL_BLEND_EQUATION_ALPHA)};
    s.depthTest = glIsEnabled(GL_DEPTH_TEST) != GL_FALSE;
    s.depthFunc = GetInt(GL_DEPTH_FUNC);
    s.depthMask = GetBool(GL_DEPTH_WRITEMASK);
    s.scissorTest = glIsEnabled(GL_SCISSOR_TEST) != GL_FALSE;
    s.scissorBox = GetInts<4>(GL_SCISSOR_BOX);
    // GL writes GLboolean values, so they land in a local array first and are converted one by one
    // to the bools of the struct.
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    for (int i = 0; i < 4; ++i) s.colorMask[i] = mask[i] != GL_FALSE;
    s.cullFace = glIsEnabled(GL_CULL_FACE) != GL_FALSE;
    s.packAlignment = GetInt(GL_PACK_ALIGNMENT);
    s.unpackAlignment = GetInt(GL_UNPACK_ALIGNMENT);
    return s;
}

// Lines come out in the fixed order of the calls below. A new field in GLState needs a line both
// here and in CaptureGLState, or a change to it goes unnoticed.
std::vector<std::string> DiffGLState(const GLState& e, const GLState& f) {
    std::vector<std::string> out;
    Compare(out, "draw framebuffer", e.drawFramebuffer, f.drawFramebuffer);
    Compare(out, "read framebuffer", e.readFramebuffer, f.readFramebuffer);
    Compare(out, "viewport", e.viewport, f.viewport);
    Compare(out, "program", e.program, f.program);
    // Subtracting GL_TEXTURE0 from both sides prints unit numbers instead of raw enum values:
    // GL_TEXTURE3 appears as 3.
    Compare(out, "active texture unit", e.activeTexture - GL_TEXTURE0, f.activeTexture - GL_TEXTURE0);
    for (int unit = 0; unit < kCheckedTextureUnits; ++unit) {
        Compare(out, "2D texture on unit " + std::to_string(unit), e.texture2D[unit], f.texture2D[unit]);
    }
    Compare(out, "vertex array", e.vertexArray, f.vertexArray);
    Compare(out, "array buffer", e.arrayBuffer, f.arrayBuffer);
    // This binding belongs to the vertex array, so one wrong vertex array can produce two lines,
    // its own and this one.
    Compare(out, "element array buffer", e.elementArrayBuffer, f.elementArrayBuffer);
    Compare(out, "blend", e.blend, f.blend);
    Compare(out, "blend func", e.blendFunc, f.blendFunc);
    Compare(out, "blend equation", e.blendEquation, f.blendEquation);
    Compare(out, "depth test", e.depthTest, f.depthTest);
    Compare(out, "depth func", e.depthFunc, f.depthFunc);
    Compare(out, "depth mask", e.depthMask, f.depthMask);
    Compare(out, "scissor test", e.scissorTest, f.scissorTest);
    Compare(out, "scissor box", e.scissorBox, f.scissorBox);
    Compare(out, "colour mask", e.colorMask, f.colorMask);
    Compare(out, "cull face", e.cullFace, f.cullFace);
    Compare(out, "pack alignment", e.packAlignment, f.packAlignment);
    Compare(out, "unpack alignment", e.unpackAlignment, f.unpackAlignment);
    return out;
}

void ApplyLegalHostState(int hostFramebuffer, const std::array<int, 4>& viewport) {
    // GL_FRAMEBUFFER sets the draw and the read binding together.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(hostFramebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
    // Counts down so that the loop ends with unit 0 active as well as every checked unit empty.
    // Counting up would leave unit 15 active.
    for (int unit = kCheckedTextureUnits - 1; unit >= 0; --unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glBlendEquation(GL_FUNC_ADD);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_CULL_FACE);
    // Not part of the FFGL default state, so a host may leave anything here.
    glDisable(GL_SCISSOR_TEST);
    // With the scissor test off this box clips nothing, but four unusual numbers make any
    // overwrite of it show up in a comparison.
    glScissor(3, 5, 7, 11);
    // GL accepts 1, 2, 4 and 8 here and starts at 4. Using 2 and 8 means a plugin that sets either
    // back to 4 instead of to what it found is reported.
    glPixelStorei(GL_PACK_ALIGNMENT, 2);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
}

namespace {

// A host's own program: what a host leaves bound when it draws its layers with shaders of its own.
GLuint LinkHostProgram() {
    return LinkProgram("#version 410 core\nvoid main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }\n",
                       "#version 410 core\nout vec4 color;\nvoid main() { color = vec4(1.0); }\n");
}

}  // namespace

// Compile results are not queried one by one: a shader that failed to compile makes the link fail,
// so the single link status covers both stages. The caller owns the returned program.
unsigned LinkProgram(const char* vertex, const char* fragment) {
    auto compile = [](GLenum stage, const char* text) {
        GLuint shader = glCreateShader(stage);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        return shader;
    };
    GLuint vs = compile(GL_VERTEX_SHADER, vertex);
    GLuint fs = compile(GL_FRAGMENT_SHADER, fragment);
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Attached shaders are only marked for deletion here. They go away with the program, so the
    // caller has no shader names to keep.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// Needs a current context, and leaves its bindings as they were. The vertex array and the buffer
// are only names at this point; GL creates the objects when ApplyDirtyHostState first binds them.
DirtyHostObjects CreateDirtyHostObjects() {
    DirtyHostObjects objects;
    objects.program = LinkHostProgram();
    glGenVertexArrays(1, &objects.vertexArray);
    glGenBuffers(1, &objects.arrayBuffer);
    // Four textures, one for each entry of the unit list in ApplyDirtyHostState.
    objects.textures.resize(4);
    glGenTextures(static_cast<GLsizei>(objects.textures.size()), objects.textures.data());
    // Filling the textures goes through the active unit's 2D binding, so that binding is saved
    // here and put back after the loop.
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    for (GLuint texture : objects.textures) {
        glBindTexture(GL_TEXTURE_2D, texture);
        const unsigned char pixel[4] = {10, 20, 30, 255};
        // A single texel is one row of four bytes, so the unpack alignment in force makes no
        // difference.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return objects;
}

// Changes only texture bindings, active unit, program, vertex array and array buffer. Everything
// else stays as the caller set it, for example with ApplyLegalHostState.
void ApplyDirtyHostState(const DirtyHostObjects& objects) {
    // Units the plugin's passes use (input, fields, history) and one it does not.
    const int units[] = {0, 1, 5, 15};
    for (size_t i = 0; i < objects.textures.size() && i < sizeof(units) / sizeof(units[0]); ++i) {
        glActiveTexture(GL_TEXTURE0 + units[i]);
        glBindTexture(GL_TEXTURE_2D, objects.textures[i]);
    }
    // Leaves active a unit that got no texture above and is not 0, so a plugin that ends by
    // selecting unit 0 is noticed.
    glActiveTexture(GL_TEXTURE0 + 2);
    glUseProgram(objects.program);
    glBindVertexArray(objects.vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, objects.arrayBuffer);
}

// If the objects are still bound, GL resets the texture, buffer and vertex array bindings of the
// current context to 0, while a program in use lives on until another replaces it.
void ReleaseDirtyHostObjects(DirtyHostObjects& objects) {
    if (objects.program) glDeleteProgram(objects.program);
    if (objects.vertexArray) glDeleteVertexArrays(1, &objects.vertexArray);
    if (objects.arrayBuffer) glDeleteBuffers(1, &objects.arrayBuffer);
    if (!objects.textures.empty()) {
        glDeleteTextures(static_cast<GLsizei>(objects.textures.size()), objects.textures.data());
    }
    // Clearing the names makes a second release do nothing.
    objects = DirtyHostObjects();
}

}  // namespace host
