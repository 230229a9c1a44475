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
    ShaderProgram& operator=(ShaderProgram&& other) noexcept;
    ~ShaderProgram() = default;  // GL objects are released explicitly, with the context current

    // Vertex text, optional geometry text, fragment text and optional transform-feedback varyings
    // to a linked program. Releases what this object held first. Compile and link errors are
    // reported on the debugger output and standard output.
    bool Build(const std::string& vertex, const std::string& fragment, const std::string& geometry = std::string(),
               const std::vector<std::string>& varyings = {});
    void Release();

    GLuint Handle() const { return program; }
    bool IsReady() const { return program != 0; }

    // Location of a uniform, looked up in GL once per linked program; -1 when the program lacks it.
    GLint Location(const char* name);

    // Setters by name: a name the program lacks is skipped.
    void SetFloat(const char* name, float v);
    void SetInt(const char* name, int v);
    void SetVec2(const char* name, float x, float y);
    void SetVec4(const char* name, float x, float y, float z, float w);

private:
    friend bool BuildPrograms(const std::vector<ProgramRequest>& requests);
    bool Adopt(GLuint linked);

    GLuint program = 0;
    std::vector<std::pair<std::string, GLint>> locations;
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

// Number of programs compiled and linked by this process (a cache hit compiles nothing).
int ProgramBuildCount();
// Number of entries the shared cache holds.
int ProgramCacheSize();

}  // namespace ffgl
