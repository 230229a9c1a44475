// Linked GL programs held in a process-wide cache, keyed by GL context and the full source
// text, so that every instance on one context shares one compiled copy of each program.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ffgl/GL.h"

namespace ffgl {

struct ProgramRequest;

class ShaderProgram {
public:
    ShaderProgram() = default;
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;
    ShaderProgram(ShaderProgram&& other) noexcept;
    // Gives up what this object held (as Release) and takes over `other`'s reference.
    ShaderProgram& operator=(ShaderProgram&& other) noexcept;
    // The normal release is explicit, at GL de-initialisation with the context current; this one
    // catches whatever an owner forgot, and is safe without a current context (see Release).
    ~ShaderProgram() { Release(); }

    // Vertex text, optional geometry text, fragment text and optional transform-feedback varyings
    // to a linked program. Releases what this object held first. Compile and link errors are
    // reported on the debugger output and standard output.
    bool Build(const std::string& vertex, const std::string& fragment, const std::string& geometry = std::string(),
               const std::vector<std::string>& varyings = {});
    // Starts the same build without waiting for the compiler: a program the cache holds is ready at
    // once; otherwise the driver compiles and links while the caller goes on (in the background where
    // it offers GL_KHR_parallel_shader_compile or GL_ARB_parallel_shader_compile).
    void StartBuild(const std::string& vertex, const std::string& fragment);
    // For a started build: true once it has ended, ready (IsReady) or failed (reported as Build
    // reports); false while the driver still works on it. A driver that cannot tell is waited for.
    bool FinishBuild();
    bool BuildPending() const { return pending.program != 0; }

    // Gives the cache reference back; the last reference deletes the program. Without the context
    // that built it current, only the reference is dropped: deleting a name in another context (or
    // in none) would delete someone else's object or fail.
    void Release();

    GLuint Handle() const { return program; }
    bool IsReady() const { return program != 0; }

    // Location of a uniform, looked up in GL once per linked program; -1 when the program lacks it.
    GLint Location(const char* name);

    // Setters by name. A name the program's texts do not declare is a programming error of the pass
    // that sets it: it is skipped, recorded once per program and, in debug builds, reported on the
    // debugger output and standard output. A declared uniform the compiler dropped as unused is
    // skipped silently.
    void SetFloat(const char* name, float v);
    void SetInt(const char* name, int v);
    void SetVec2(const char* name, float x, float y);
    void SetVec4(const char* name, float x, float y, float z, float w);

    // Names set through the setters that the program's texts do not declare, each once, in the
    // order first set.
    const std::vector<std::string>& MissingUniforms() const { return missing; }

private:
    friend bool BuildPrograms(const std::vector<ProgramRequest>& requests);
    bool Adopt(GLuint linked, const void* owner);
    GLint SetterLocation(const char* name);

    void DropPending();

    // A build started and not yet finished: its shaders, its program and what the cache needs.
    struct Pending {
        GLuint vertex = 0, fragment = 0, program = 0;
        const void* context = nullptr;
        std::string key, vertexText, fragmentText;
    };

    GLuint program = 0;
    const void* context = nullptr;  // the GL context the program was built in
    Pending pending;
    std::vector<std::pair<std::string, GLint>> locations;
    std::vector<std::string> missing;
    std::vector<std::string> declared;  // uniform names the texts declare
};

// One program of a set built together: vertex and fragment text into `program`.
struct ProgramRequest {
    ShaderProgram* program;
    std::string vertex;
    std::string fragment;
};

// Builds a set of programs through the cache, as Build does one by one, but lets the driver work on
// them together: every shader the cache lacks is compiled before any status is asked, then every
// program is linked, then the results are read. True when every program of the set is ready; errors
// are reported as Build reports them, in the order of the set.
bool BuildPrograms(const std::vector<ProgramRequest>& requests);

// Whether the driver finishes builds in the background and says when (GL_COMPLETION_STATUS_KHR).
bool ParallelCompileAvailable();

// Number of programs compiled and linked by this process (a cache hit compiles nothing).
int ProgramBuildCount();
// Number of entries the shared cache holds.
int ProgramCacheSize();
// Number of uniforms set by name that their program lacked, over the whole process (each name
// counted once per program object).
int MissingUniformCount();

}  // namespace ffgl
