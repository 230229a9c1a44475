/*
 * Compiles GLSL texts into linked programs and shares each one between the objects that ask for
 * the same texts in the same GL context. Build looks in a mutex-guarded list first and compiles on
 * a miss; each success adds one reference, which Release gives back. The setters find uniforms
 * through a per-object list of locations that Build and Release empty. Build needs its context
 * current, since both the cache key and the GL calls depend on it.
 */
#include "ffgl/Program.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/Platform.h"

namespace ffgl {
namespace {

// One linked program and the number of ShaderProgram objects counted as holding it. The context is
// compared as an address and never dereferenced.
struct CacheEntry {
    const void* context;
    std::string key;
    GLuint program;
    int refCount;
    GLint activeUniforms;  // recorded at link time, compared when the entry is taken
};

// A function-local static exists from the first call on, even when that call comes from another
// file's static initialisation. The same holds for the list below.
std::mutex& CacheMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<CacheEntry>& Cache() {
    static std::vector<CacheEntry> entries;
    return entries;
}

// Guarded by CacheMutex. Cache hits and failed builds leave it unchanged.
int buildCount = 0;

GLint ActiveUniforms(GLuint program) {
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    return count;
}

// Whether the entry's program is still a linked program of the current context, and plausibly the same one. A
// host that destroys a context without de-instantiating and then gets a new one at the same address would
// otherwise be handed the dead context's names.
bool StillValid(const CacheEntry& entry) {
    // Asked first because querying the link status of a name that is no program raises a GL error.
    if (glIsProgram(entry.program) != GL_TRUE) return false;
    GLint linked = GL_FALSE;
    glGetProgramiv(entry.program, GL_LINK_STATUS, &linked);
    return linked == GL_TRUE && ActiveUniforms(entry.program) == entry.activeUniforms;
}

// Drops every entry made under this context key without deleting anything: the names belong to a context that
// is gone, and the same numbers may already name other programs in the current one.
void ForgetContext(std::vector<CacheEntry>& entries, const void* context) {
    entries.erase(
        std::remove_if(entries.begin(), entries.end(), [context](const CacheEntry& e) { return e.context == context; }),
        entries.end());
}

std::string CacheKey(const std::string& vs, const std::string& gs, const std::string& fs,
                     const std::vector<std::string>& varyings) {
    // The separators keep stage boundaries in the key: vertex "a" with fragment "b" gives
    // a,1,1,b,1, while vertex "a" with geometry "b" gives a,1,b,1,1 (1 being the byte \1).
    std::string key;
    key.reserve(vs.size() + gs.size() + fs.size() + 8);
    key.append(vs).push_back('\1');
    key.append(gs).push_back('\1');
    key.append(fs).push_back('\1');
    for (const std::string& v : varyings) key.append(v).push_back('\2');
    return key;
}

void Report(const char* prefix, const char* log) {
    std::string message = std::string(prefix) + log;
    platform::DebugOutput(message.c_str());
    platform::DebugOutput("\n");
    std::fprintf(stdout, "%s\n", message.c_str());
    std::fflush(stdout);
}

// Returns a shader the caller must delete, or 0 after reporting the compile log.
GLuint CompileStage(GLenum stage, const std::string& text, const char* errorPrefix) {
    GLuint shader = glCreateShader(stage);
    if (shader == 0) return 0;
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return shader;
    char log[1024] = {0};
    // The size passed, 1023, includes the terminator, so at most 1022 characters of log arrive;
    // longer logs are cut.
    glGetShaderInfoLog(shader, sizeof(log) - 1, nullptr, log);
    Report(errorPrefix, log);
    glDeleteShader(shader);
    return 0;
}

GLuint CompileAndLink(const std::string& vs, const std::string& gs, const std::string& fs,
                      const std::vector<std::string>& varyings) {
    // A slot stays 0 when its stage is absent, failed or was never tried because an earlier one
    // failed; the loops below skip those.
    GLuint stages[3] = {0, 0, 0};
    bool ok = (stages[0] = CompileStage(GL_VERTEX_SHADER, vs, "Vertex Shader error: ")) != 0;
    if (ok && !gs.empty()) ok = (stages[1] = CompileStage(GL_GEOMETRY_SHADER, gs, "Geometry Shader error: ")) != 0;
    if (ok && !fs.empty()) ok = (stages[2] = CompileStage(GL_FRAGMENT_SHADER, fs, "Fragment Shader error: ")) != 0;
    GLuint program = ok ? glCreateProgram() : 0;
    if (program != 0) {
        for (GLuint s : stages)
            if (s) glAttachShader(program, s);
        if (!varyings.empty()) {
            std::vector<const char*> names;
            for (const std::string& v : varyings) names.push_back(v.c_str());
            // Varyings take effect only at the next link, so they must be set before
            // glLinkProgram.
            glTransformFeedbackVaryings(program, static_cast<GLsizei>(names.size()), names.data(),
                                        GL_INTERLEAVED_ATTRIBS);
        }
        glLinkProgram(program);
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE) {
            char log[1024] = {0};
            glGetProgramInfoLog(program, sizeof(log) - 1, nullptr, log);
            Report("Fragment Shader error: ", log);
            glDeleteProgram(program);
            program = 0;
        }
        // After a failed link the program is already deleted and 0, so there is nothing to detach
        // from.
        for (GLuint s : stages)
            if (s && program) glDetachShader(program, s);
    }
    // Runs on success and failure alike: a linked program no longer needs its shader objects.
    for (GLuint s : stages)
        if (s) glDeleteShader(s);
    return program;
}

}  // namespace

// The source is left with 0, so its destructor gives nothing back and the reference count stays
// right.
ShaderProgram::ShaderProgram(ShaderProgram&& other) noexcept
    : program(std::exchange(other.program, 0)), locations(std::move(other.locations)) {}

ShaderProgram& ShaderProgram::operator=(ShaderProgram&& other) noexcept {
    if (this != &other) {
        program = std::exchange(other.program, 0);
        locations = std::move(other.locations);
    }
    return *this;
}

// On failure the object holds no program, not the earlier one. Rebuilding identical texts as the
// sole holder compiles again, because the release has already emptied the cache entry.
bool ShaderProgram::Build(const std::string& vs, const std::string& fs, const std::string& gs,
                          const std::vector<std::string>& varyings) {
    Release();
    if (vs.empty()) return false;
    const void* context = platform::CurrentGLContextKey();
    std::string key = CacheKey(vs, gs, fs, varyings);
    {
        std::lock_guard<std::mutex> lock(CacheMutex());
        std::vector<CacheEntry>& entries = Cache();
        for (CacheEntry& entry : entries) {
            if (entry.context != context || entry.key != key) continue;
            if (!StillValid(entry)) {
                // One stale entry condemns all of that context's entries. The erase invalidates
                // the loop's iterators, so the break must follow at once.
                ForgetContext(entries, context);
                break;
            }
            ++entry.refCount;
            program = entry.program;
            locations.clear();
            return true;
        }
    }
    // Compiled outside the lock, so a slow driver does not hold up other threads using the cache.
    GLuint linked = CompileAndLink(vs, gs, fs, varyings);
    if (linked == 0) return false;
    std::lock_guard<std::mutex> lock(CacheMutex());
    ++buildCount;
    Cache().push_back(CacheEntry{context, std::move(key), linked, 1, ActiveUniforms(linked)});
    program = linked;
    locations.clear();
    return true;
}

void ShaderProgram::Release() {
    locations.clear();
    if (program == 0) return;
    // Zeroed before the search, which makes a second Release return early.
    const GLuint released = std::exchange(program, 0);
    std::lock_guard<std::mutex> lock(CacheMutex());
    std::vector<CacheEntry>& entries = Cache();
    const void* context = platform::CurrentGLContextKey();
    for (size_t i = 0; i < entries.size(); ++i) {
        // Both must match, since two contexts can each have a program numbered 3.
        if (entries[i].program != released || entries[i].context != context) continue;
        if (--entries[i].refCount <= 0) {
            if (glIsProgram(released)) glDeleteProgram(released);
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return;
    }
}

// Misses are remembered too, so an absent uniform costs one GL query until the list is emptied.
GLint ShaderProgram::Location(const char* name) {
    for (const auto& entry : locations)
        if (entry.first == name) return entry.second;
    const GLint location = program ? glGetUniformLocation(program, name) : -1;
    locations.emplace_back(name, location);
    return location;
}

// glUniform calls act on the program in use, so this one must be bound first; that goes for the
// other setters too. Location 0 is valid, hence the test against -1 by >= 0.
void ShaderProgram::SetFloat(const char* name, float v) {
    const GLint l = Location(name);
    if (l >= 0) glUniform1f(l, v);
}

// Serves bool and sampler uniforms as well; a sampler takes the texture unit's index, not the
// texture's name.
void ShaderProgram::SetInt(const char* name, int v) {
    const GLint l = Location(name);
    if (l >= 0) glUniform1i(l, v);
}

void ShaderProgram::SetVec2(const char* name, float x, float y) {
    const GLint l = Location(name);
    if (l >= 0) glUniform2f(l, x, y);
}

void ShaderProgram::SetVec4(const char* name, float x, float y, float z, float w) {
    const GLint l = Location(name);
    if (l >= 0) glUniform4f(l, x, y, z, w);
}

int ProgramBuildCount() {
    std::lock_guard<std::mutex> lock(CacheMutex());
    return buildCount;
}

// Counts entries, not references: three objects sharing one program count as 1.
int ProgramCacheSize() {
    std::lock_guard<std::mutex> lock(CacheMutex());
    return static_cast<int>(Cache().size());
}

}  // namespace ffgl
