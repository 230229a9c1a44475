// Linked GL programs held in a process-wide cache, keyed by GL context and the full source
// text, so that every instance on one context shares one compiled copy of each program.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ffgl/GL.h"

namespace ffgl {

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
    GLint SetterLocation(const char* name);

    GLuint program = 0;
    const void* context = nullptr;  // the GL context the program was built in
    std::vector<std::pair<std::string, GLint>> locations;
    std::vector<std::string> missing;
    std::vector<std::string> declared;  // uniform names the texts declare
};

// Number of programs compiled and linked by this process (a cache hit compiles nothing).
int ProgramBuildCount();
// Number of entries the shared cache holds.
int ProgramCacheSize();
// Number of uniforms set by name that their program lacked, over the whole process (each name
// counted once per program object).
int MissingUniformCount();

}  // namespace ffgl
