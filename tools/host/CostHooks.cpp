/*
 * Puts wrappers between a plugin and a few OpenGL entry points to learn what its draws cost. The
 * lookup hook keeps each real function in one shared state and returns a wrapper that forwards to
 * it. Fragment sources are rewritten to count reads, and their records follow the shader to its
 * program, so a draw can be matched with the samplers its counters stand for. Measuring begins and
 * ends with the two calls near the end; between them each draw appends one record. Sources must
 * pass through the wrappers before the attach and the draw, or the program has no record.
 */
#include "CostHooks.h"

#include <glad/gl.h>

#include <cstring>
#include <unordered_map>

#include "GLCallCounter.h"
#include "ShaderCounting.h"

#if defined(__linux__) && defined(__x86_64__)

#include <EGL/egl.h>

namespace host {

namespace {

// Past the 4.1 core API the host's loader declares (GL_ARB_shader_atomic_counters,
// GL_ARB_pipeline_statistics_query, GL 4.2's glMemoryBarrier).
constexpr GLenum kAtomicCounterBuffer = 0x92C0;
constexpr GLenum kFragmentShaderInvocations = 0x82F4;
constexpr GLbitfield kBufferUpdateBarrier = 0x00000200;
// Slots in the counter buffer, 4 bytes each. A fragment text with more samplers than this is sent
// as written and its reads stay uncounted.
constexpr int kCounters = 64;

using CreateShaderFn = GLuint (*)(GLenum);
using ShaderSourceFn = void (*)(GLuint, GLsizei, const GLchar* const*, const GLint*);
using AttachShaderFn = void (*)(GLuint, GLuint);
using UseProgramFn = void (*)(GLuint);
using DrawArraysFn = void (*)(GLenum, GLint, GLsizei);
using PushDebugGroupFn = void (*)(GLenum, GLuint, GLsizei, const GLchar*);
using PopDebugGroupFn = void (*)();
using MemoryBarrierFn = void (*)(GLbitfield);

// Shared by the shader and the programs it is attached to. New source makes a new record, so a
// program keeps the one its shader had at the attach.
struct FragmentInfo {
    std::shared_ptr<const std::string> text;  // as written
    std::vector<std::string> samplers;        // counter i counts samplers[i]
};

struct SamplerUniform {
    std::string name;
    GLint location = -1;
};

// Everything lives on the render thread the host drives the plugin from.
struct CostState {
    // The real entry points, each null until Hook sees its name looked up.
    CreateShaderFn createShader = nullptr;
    ShaderSourceFn shaderSource = nullptr;
    AttachShaderFn attachShader = nullptr;
    UseProgramFn useProgram = nullptr;
    DrawArraysFn drawArrays = nullptr;
    PushDebugGroupFn pushDebugGroup = nullptr;
    PopDebugGroupFn popDebugGroup = nullptr;
    MemoryBarrierFn memoryBarrier = nullptr;

    int support = -1;  // -1 not yet asked, 0 no, 1 yes
    std::string problem;
    // Both stay 0 until the first draw on a supported driver creates them.
    GLuint counterBuffer = 0, query = 0;
    std::unordered_map<GLuint, GLenum> shaderTypes;
    // Holds fragment shaders only; programs are filled from shaders at the attach.
    std::unordered_map<GLuint, std::shared_ptr<FragmentInfo>> shaders, programs;
    // Filled at a program's first measured draw and dropped when a fragment shader is attached to
    // it.
    std::unordered_map<GLuint, std::vector<SamplerUniform>> samplerUniforms;
    GLuint program = 0;
    std::vector<std::string> groups;
    bool measuring = false;
    std::vector<DrawRecord> draws;
};

CostState& State() {
    static CostState state;
    return state;
}

// Goes through the extensions by index, because a core profile no longer offers them as a single
// string.
bool HasExtension(const char* name) {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const GLubyte* e = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
        if (e && std::strcmp(reinterpret_cast<const char*>(e), name) == 0) return true;
    }
    return false;
}

// Asked once, with the first shader, when a context is current.
bool Supported() {
    CostState& s = State();
    if (s.support >= 0) return s.support == 1;
    s.memoryBarrier = reinterpret_cast<MemoryBarrierFn>(eglGetProcAddress("glMemoryBarrier"));
    GLint counters = 0;
    if (HasExtension("GL_ARB_shader_atomic_counters"))
        glGetIntegerv(0x92D4 /* GL_MAX_FRAGMENT_ATOMIC_COUNTERS */, &counters);
    // The count stays 0 when the extension is absent, so this one test covers a missing extension
    // and too few counters alike.
    if (counters < 16 || !s.memoryBarrier)
        s.problem = "this GL driver offers no atomic counters in fragment shaders: reads are not counted";
    else if (!HasExtension("GL_ARB_pipeline_statistics_query"))
        s.problem = "this GL driver offers no pipeline statistics: invocations are not counted";
    s.support = s.problem.empty() ? 1 : 0;
    return s.support == 1;
}

// The buffer the counters live in, bound where the rewritten programs look for it. The plugin never binds
// atomic counter buffers, so the binding stays.
void BindCounters() {
    CostState& s = State();
    if (s.counterBuffer == 0) {
        glGenBuffers(1, &s.counterBuffer);
        glGenQueries(1, &s.query);
        glBindBuffer(kAtomicCounterBuffer, s.counterBuffer);
        // 64 counters of 4 bytes make 256 bytes. The contents are undefined here; MeasureDraw
        // zeroes them before it counts.
        glBufferData(kAtomicCounterBuffer, kCounters * 4, nullptr, GL_DYNAMIC_READ);
        glBindBufferBase(kAtomicCounterBuffer, 0, s.counterBuffer);
    }
    // Repeated for each draw because MeasureDraw writes and reads the buffer through this general
    // binding point, not through index 0.
    glBindBuffer(kAtomicCounterBuffer, s.counterBuffer);
}

GLuint WrapCreateShader(GLenum type) {
    const GLuint shader = State().createShader(type);
    // 0 means the creation failed, so there is nothing to remember.
    if (shader) State().shaderTypes[shader] = type;
    return shader;
}

void WrapShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths) {
    CostState& s = State();
    const auto type = s.shaderTypes.find(shader);
    // Other stages and unusable arguments go on untouched, which leaves the real call to report
    // any error.
    if (type == s.shaderTypes.end() || type->second != GL_FRAGMENT_SHADER || count <= 0 || !strings) {
        s.shaderSource(shader, count, strings, lengths);
        return;
    }
    std::string text;
    for (GLsizei i = 0; i < count; ++i) {
        if (!strings[i]) continue;
        // GL takes a null length array, or a negative length, to mean that the string ends at its
        // NUL.
        text.append(strings[i], lengths && lengths[i] >= 0 ? static_cast<size_t>(lengths[i]) : std::strlen(strings[i]));
    }
    auto info = std::make_shared<FragmentInfo>();
    // Copied before the rewrite replaces text, so a record shows the source without the counting
    // code.
    info->text = std::make_shared<const std::string>(text);
    ReadCountingText counting;
    if (Supported() && RewriteForReadCounting(text, counting) && counting.samplers.size() <= kCounters) {
        info->samplers = counting.samplers;
        text = counting.text;
    }
    // Kept even when nothing was rewritten: the draw record then still has its text, and the empty
    // sampler list adds no reads.
    s.shaders[shader] = info;
    const GLchar* source = text.c_str();
    s.shaderSource(shader, 1, &source, nullptr);
}

void WrapAttachShader(GLuint program, GLuint shader) {
    CostState& s = State();
    const auto info = s.shaders.find(shader);
    // A vertex shader is not in the map, so attaching one leaves the program's fragment record
    // alone.
    if (info != s.shaders.end()) {
        s.programs[program] = info->second;
        // Linking with another shader can change the active uniforms and their locations, so the
        // cached list must be read anew.
        s.samplerUniforms.erase(program);
    }
    s.attachShader(program, shader);
}

void WrapUseProgram(GLuint program) {
    State().program = program;
    State().useProgram(program);
}

void WrapPushDebugGroup(GLenum source, GLuint id, GLsizei length, const GLchar* message) {
    // A null message still pushes an empty name, which keeps the stack level with the pops to
    // come.
    State().groups.emplace_back(
        message ? std::string(message, length >= 0 ? static_cast<size_t>(length) : std::strlen(message))
                : std::string());
    State().pushDebugGroup(source, id, length, message);
}

void WrapPopDebugGroup() {
    if (!State().groups.empty()) State().groups.pop_back();
    State().popDebugGroup();
}

bool IsSampler(GLenum type) {
    return type == GL_SAMPLER_2D || type == GL_INT_SAMPLER_2D || type == GL_UNSIGNED_INT_SAMPLER_2D;
}

// The reference points into the cache and holds until the program's entry is erased by an attach.
const std::vector<SamplerUniform>& SamplerUniforms(GLuint program) {
    auto& cached = State().samplerUniforms;
    const auto found = cached.find(program);
    if (found != cached.end()) return found->second;
    std::vector<SamplerUniform> list;
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[256];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, static_cast<GLuint>(i), sizeof(name), &length, &size, &type, name);
        if (!IsSampler(type)) continue;
        std::string n(name, static_cast<size_t>(length));
        // GL reports an array as "maps[0]"; it is stored as "maps" to compare with the rewriter's
        // sampler names. The location is still asked for with the full name.
        if (n.size() > 3 && n.compare(n.size() - 3, 3, "[0]") == 0) n.resize(n.size() - 3);
        list.push_back({n, glGetUniformLocation(program, name)});
    }
    return cached[program] = std::move(list);
}

// Rounds up to whole bytes: 5+6+5+0 bits give (16+7)/8 = 2, and four channels of 8 bits give 39/8
// = 4.
int BytesOfBits(GLint r, GLint g, GLint b, GLint a) {
    return (r + g + b + a + 7) / 8;
}

// Size and texel size of the 2D texture on each sampler of the program, as bound for this draw.
std::vector<SampledTexture> BoundTextures(GLuint program) {
    std::vector<SampledTexture> textures;
    GLint active = 0;
    // The loop changes the active unit, so it is saved here and put back at the end; otherwise the
    // plugin's next texture call could reach the wrong unit.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    for (const SamplerUniform& u : SamplerUniforms(program)) {
        GLint unit = 0, texture = 0;
        // A sampler uniform's value is the number of the texture unit it reads.
        glGetUniformiv(program, u.location, &unit);
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        SampledTexture t;
        t.sampler = u.name;
        // With no texture bound the entry stays in the list, with size 0 by 0 and the default 4
        // bytes per texel.
        if (texture != 0) {
            GLint bits[4] = {};
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &t.width);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &t.height);
            const GLenum sizes[4] = {GL_TEXTURE_RED_SIZE, GL_TEXTURE_GREEN_SIZE, GL_TEXTURE_BLUE_SIZE,
                                     GL_TEXTURE_ALPHA_SIZE};
            for (int c = 0; c < 4; ++c) glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, sizes[c], &bits[c]);
            t.bytesPerTexel = BytesOfBits(bits[0], bits[1], bits[2], bits[3]);
        }
        textures.push_back(t);
    }
    glActiveTexture(static_cast<GLenum>(active));
    return textures;
}

// Bytes per pixel of each colour buffer the draw writes.
std::vector<int> OutputBytes() {
    GLint framebuffer = 0, buffers = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    // The default framebuffer is taken as 4 bytes per pixel without asking.
    if (framebuffer == 0) return {4};
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &buffers);
    std::vector<int> bytes;
    for (GLint i = 0; i < buffers; ++i) {
        GLint buffer = GL_NONE, type = GL_NONE;
        glGetIntegerv(GL_DRAW_BUFFER0 + static_cast<GLenum>(i), &buffer);
        // Disabled slots are left out, not stored as 0: with slots 0 and 2 in use the result has
        // two entries.
        if (buffer == GL_NONE) continue;
        const GLenum attachment = static_cast<GLenum>(buffer);
        glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                              &type);
        if (type == GL_NONE) continue;
        GLint bits[4] = {};
        const GLenum sizes[4] = {GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE,
                                 GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE};
        for (int c = 0; c < 4; ++c)
            glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, sizes[c], &bits[c]);
        bytes.push_back(BytesOfBits(bits[0], bits[1], bits[2], bits[3]));
    }
    return bytes;
}

// The draw's state is read first, then the counters are cleared, the draw runs inside the query,
// and the results are read back. BindCounters must have run before.
void MeasureDraw(GLenum mode, GLint first, GLsizei count) {
    CostState& s = State();
    DrawRecord r;
    r.pass = s.groups.empty() ? std::string() : s.groups.back();
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    r.width = viewport[2];
    r.height = viewport[3];
    r.outputBytes = OutputBytes();
    r.textures = BoundTextures(s.program);
    const auto program = s.programs.find(s.program);
    const FragmentInfo* info = program == s.programs.end() ? nullptr : program->second.get();
    if (info) r.fragmentText = info->text;
    const GLuint zeros[kCounters] = {};
    // Without this, reads from earlier draws would be added to this one, since rewritten programs
    // count outside measuring too.
    glBufferSubData(kAtomicCounterBuffer, 0, sizeof(zeros), zeros);
    glBeginQuery(kFragmentShaderInvocations, s.query);
    s.drawArrays(mode, first, count);
    glEndQuery(kFragmentShaderInvocations);
    GLuint64 invocations = 0;
    // Waits until the GPU has finished the query, so measured draws run slower than usual.
    glGetQueryObjectui64v(s.query, GL_QUERY_RESULT, &invocations);
    r.invocations = invocations;
    // Makes the shader's counter writes visible to the buffer read below; without it the values
    // could be stale.
    s.memoryBarrier(kBufferUpdateBarrier);
    GLuint counts[kCounters] = {};
    glGetBufferSubData(kAtomicCounterBuffer, 0, sizeof(counts), counts);
    // Counter i belongs to samplers[i]. With samplers {"a", "b"} and counts {100, 300}, the
    // texture on "b" gets 300 reads. A program without a record skips the loop.
    for (size_t i = 0; info && i < info->samplers.size(); ++i) {
        for (SampledTexture& t : r.textures) {
            if (t.sampler == info->samplers[i]) t.reads += counts[i];
        }
    }
    s.draws.push_back(std::move(r));
}

void WrapDrawArrays(GLenum mode, GLint first, GLsizei count) {
    CostState& s = State();
    if (!Supported()) {
        s.drawArrays(mode, first, count);
        return;
    }
    // Needed even when not measuring, because the rewritten programs write to the counters on each
    // draw.
    BindCounters();
    if (s.measuring)
        MeasureDraw(mode, first, count);
    else
        s.drawArrays(mode, first, count);
}

struct Wrapped {
    const char* name;
    void** real;
    void* wrapper;
};

// Compares the looked-up name with the table. On a match the real function is stored before the
// wrapper is returned, so the wrapper has something to forward to; other names get their own
// function back.
void* Hook(const char* name, void* function) {
    CostState& s = State();
    const Wrapped wrapped[] = {
        {"glCreateShader", reinterpret_cast<void**>(&s.createShader), reinterpret_cast<void*>(&WrapCreateShader)},
        {"glShaderSource", reinterpret_cast<void**>(&s.shaderSource), reinterpret_cast<void*>(&WrapShaderSource)},
        {"glAttachShader", reinterpret_cast<void**>(&s.attachShader), reinterpret_cast<void*>(&WrapAttachShader)},
        {"glUseProgram", reinterpret_cast<void**>(&s.useProgram), reinterpret_cast<void*>(&WrapUseProgram)},
        {"glDrawArrays", reinterpret_cast<void**>(&s.drawArrays), reinterpret_cast<void*>(&WrapDrawArrays)},
        {"glPushDebugGroup", reinterpret_cast<void**>(&s.pushDebugGroup), reinterpret_cast<void*>(&WrapPushDebugGroup)},
        {"glPopDebugGroup", reinterpret_cast<void**>(&s.popDebugGroup), reinterpret_cast<void*>(&WrapPopDebugGroup)},
    };
    for (const Wrapped& w : wrapped) {
        if (std::strcmp(name, w.name) == 0) {
            *w.real = function;
            return w.wrapper;
        }
    }
    return function;
}

}  // namespace

bool InstallCostHooks() {
    return SetGLLookupHook(Hook);
}

void StartMeasuringDraws() {
    // Drops whatever an earlier measurement left, so the next list starts empty.
    State().draws.clear();
    State().measuring = true;
}

std::vector<DrawRecord> TakeMeasuredDraws() {
    State().measuring = false;
    return std::move(State().draws);
}

std::string CostHooksProblem() {
    // Set by the first support check, so it is also empty before any fragment source or draw has
    // come through.
    return State().problem;
}

}  // namespace host

#else

namespace host {

// Elsewhere nothing is hooked: the caller gets false, measured draws come back empty, and the
// problem text gives the reason.
bool InstallCostHooks() {
    return false;
}

void StartMeasuringDraws() {}

std::vector<DrawRecord> TakeMeasuredDraws() {
    return {};
}

std::string CostHooksProblem() {
    return "draws are counted on the Linux host only";
}

}  // namespace host

#endif
