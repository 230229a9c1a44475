// Linked GL programs held in a process-wide cache, keyed by GL context and the full source
// text, so that every instance on one context shares one compiled copy of each program.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "gl/ContextProof.h"
#include "gl/GL.h"

namespace ffgl {

struct ProgramRequest;

// Where a program is in its life. A failed build is not tried again until the program is released
// (GL de-initialisation), so a broken text costs one report, not one per frame.
enum class ProgramState { Empty, Building, Ready, Failed };

// Whether a uniform the program lacks is a fault of the code that sets it. A pass's own uniforms are
// reported; the standard values offered to every effect (clock, controls, memory, fields) are not,
// since effect code that does not read one lets the compiler drop it.
enum class Missing { Report, Quiet };

// A table of uniform names whose index is the handle: the one way a uniform is set.
//   enum { kDt, kWarm };
//   static const ffgl::UniformTable kNames{"dt", "warm"};
//   const ffgl::Uniforms u = program.Resolve(kNames);  u.Set(kDt, dt);
// A program looks a table's names up once per link and keeps them under the table's slot, so a frame looks
// nothing up by name and finds a table's handles without a search. With Missing::Report a name the program's
// texts do not declare is a fault of the code that sets it (recorded once per program, reported in debug builds);
// a declared name the compiler dropped, and any name of a Missing::Quiet table, is skipped silently.
class UniformTable {
public:
    UniformTable(std::initializer_list<const char*> names, Missing missing = Missing::Report)
        : UniformTable(std::vector<std::string>(names.begin(), names.end()), missing) {}
    template <size_t N>
    explicit UniformTable(const char* const (&names)[N], Missing missing = Missing::Report)
        : UniformTable(std::vector<std::string>(names, names + N), missing) {}
    UniformTable(std::vector<std::string> names, Missing missing);
    // Gives the slot back; a later table may take it (programs tell the two apart by the serial).
    ~UniformTable();
    UniformTable(const UniformTable&) = delete;
    UniformTable& operator=(const UniformTable&) = delete;

    const std::vector<std::string>& Names() const { return names; }
    Missing MissingMode() const { return missing; }
    size_t Slot() const { return slot; }
    uint64_t Serial() const { return serial; }

private:
    std::vector<std::string> names;
    Missing missing;
    size_t slot;
    uint64_t serial;
};

// The handles of one table in one linked program (ShaderProgram::Resolve); valid while the program stays linked.
class Uniforms {
public:
    void Set(int handle, float v) const;
    void Set(int handle, int v) const;
    void Set(int handle, float x, float y) const;
    void Set(int handle, float x, float y, float z, float w) const;
    void Set(int handle, int x, int y, int z, int w) const;
    GLint Location(int handle) const { return locations[handle]; }

private:
    friend class ShaderProgram;
    explicit Uniforms(const GLint* locations) : locations(locations) {}
    const GLint* locations;
};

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

    // Vertex and fragment text to a linked program, waiting for the driver. Releases what this object
    // held first. Compile and link errors are reported on the debugger output and standard output.
    bool Build(const std::string& vertex, const std::string& fragment);
    // Build unless the program is ready (true) or its build failed since the last release (false). A
    // build under way (StartBuild) is finished, waiting for the driver, rather than started again.
    bool BuildOnce(const std::string& vertex, const std::string& fragment);
    // StartBuild unless the program is ready, under way or failed since the last release.
    void StartBuildOnce(const std::string& vertex, const std::string& fragment) {
        if (state == ProgramState::Empty) StartBuild(vertex, fragment);
    }
    // Starts a build without waiting for the compiler: a program the cache holds is ready at once;
    // otherwise the driver compiles and links while the caller goes on (in the background where it
    // offers GL_KHR_parallel_shader_compile or GL_ARB_parallel_shader_compile). Releases first.
    void StartBuild(const std::string& vertex, const std::string& fragment);
    // For a started build: true once it has ended, ready or failed (reported as Build reports);
    // false while the driver still works on it. A driver that cannot tell is waited for.
    bool FinishBuild() { return Finish(false); }
    bool BuildPending() const { return state == ProgramState::Building; }

    // Gives the cache reference back; the last reference deletes the program in the context that
    // built it, never in another (there the same number may name someone else's object): now when it
    // is current, otherwise once it is current again with one of our instances (ContextProof.h). The
    // state returns to Empty.
    void Release();

    ProgramState State() const { return state; }
    GLuint Handle() const { return program; }
    bool IsReady() const { return state == ProgramState::Ready; }

    // Location of a uniform, looked up in GL once per linked program; -1 when the program lacks it.
    GLint Location(const char* name);

    // The texture unit the sampler `sampler` names (a table of that one name) reads. Its location is the table's
    // handle, looked up once per link; the unit is part of the linked program, so it is sent to GL only when it
    // differs from the last one set (once after linking, in practice).
    void SetSamplerUnit(const UniformTable& sampler, int unit);

    // The handles of `table` in this program: looked up on the first call after each link, then kept under the
    // table's slot. A program that is not ready has none (every Set is skipped).
    Uniforms Resolve(const UniformTable& table);

    // Names of Missing::Report tables and sampler units that the program's texts do not declare, each once, in the
    // order first looked up.
    const std::vector<std::string>& MissingUniforms() const { return missing; }

private:
    friend bool BuildPrograms(const std::vector<ProgramRequest>& requests);
    bool Finish(bool wait);
    void Adopt(GLuint linked, ContextRef owner);
    GLint SetterLocation(const char* name, Missing missing);
    void DropPending();

    // A build started and not yet finished: its shaders, its program and what the cache needs.
    struct Pending {
        GLuint vertex = 0, fragment = 0, program = 0;
        ContextRef context;
        std::string key, vertexText, fragmentText;
    };
    struct LocationEntry {
        std::string name;
        GLint location;
    };

    ProgramState state = ProgramState::Empty;
    GLuint program = 0;
    ContextRef context;  // the GL context the program was built in
    Pending pending;
    std::vector<LocationEntry> locations;
    std::vector<std::string> missing;
    std::vector<std::string> declared;  // uniform names the texts declare
    // The tables' handles in this link, indexed by table slot; an entry whose serial is not its table's is stale.
    struct Resolved {
        uint64_t serial = 0;
        std::vector<GLint> locations;
        int samplerUnit = -1;  // for a sampler's table, the unit last set through SetSamplerUnit
    };
    std::vector<Resolved> resolved;
};

// One program of a set built together: vertex and fragment text into `program`.
struct ProgramRequest {
    ShaderProgram* program;
    std::string vertex;
    std::string fragment;
};

// Builds a set of programs through the cache, as Build does one by one, but lets the driver work on
// them together: every build is started before any status is asked, then the results are read. True
// when every program of the set is ready; errors are reported as Build reports them, in the order of
// the set.
bool BuildPrograms(const std::vector<ProgramRequest>& requests);

// Whether the driver finishes builds in the background and says when (GL_COMPLETION_STATUS_KHR).
bool ParallelCompileAvailable();

// Number of programs compiled and linked by this process (a cache hit compiles nothing).
int ProgramBuildCount();
// Number of entries the shared cache holds.
int ProgramCacheSize();
// Number of uniform names looked up that their program lacked, over the whole process (each name counted once
// per program object).
int MissingUniformCount();
// The info logs of programs that built but whose compiler or linker still had something to say ("Fragment
// Shader warning: <log>"), gathered since the last call, which empties the list.
std::vector<std::string> TakeBuildWarnings();

}  // namespace ffgl
