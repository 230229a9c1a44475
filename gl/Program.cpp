#include "gl/Program.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "gl/ContextProof.h"
#include "gl/GLObjects.h"
#include "platform/Platform.h"

namespace ffgl {
namespace {

struct CacheEntry {
    ContextRef context;
    std::string key;
    GLuint program;
    int refCount;
    GLint activeUniforms;  // recorded at link time, compared when the entry is taken
};

// Set when the cache's storage is destroyed as the library unloads; constant-initialised, so it can
// be read at any point of the teardown.
bool cacheGone = false;

// The cache lives exactly as long as the library, so an unload frees it. A program handle released
// after that (an instance destroyed during the library's own teardown) only forgets its name.
struct CacheStorage {
    std::mutex mutex;
    std::vector<CacheEntry> entries;
    CacheStorage() = default;
    CacheStorage(const CacheStorage&) = delete;
    CacheStorage& operator=(const CacheStorage&) = delete;
    ~CacheStorage() { cacheGone = true; }
};

CacheStorage& Storage() {
    static CacheStorage storage;
    return storage;
}

std::mutex& CacheMutex() {
    return Storage().mutex;
}

std::vector<CacheEntry>& Cache() {
    return Storage().entries;
}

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
    if (glIsProgram(entry.program) != GL_TRUE) return false;
    GLint linked = GL_FALSE;
    glGetProgramiv(entry.program, GL_LINK_STATUS, &linked);
    return linked == GL_TRUE && ActiveUniforms(entry.program) == entry.activeUniforms;
}

// Drops every entry made in this context without deleting anything: the names are not what they were, and the same
// numbers may already name other programs.
void ForgetContext(std::vector<CacheEntry>& entries, const ContextRef& context) {
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&context](const CacheEntry& e) { return e.context.SameAs(context); }),
                  entries.end());
}

void DeleteShader(const GLuint* name) {
    glDeleteShader(*name);
}

void DeleteProgram(const GLuint* name) {
    if (glIsProgram(*name)) glDeleteProgram(*name);
}

std::string CacheKey(const std::string& vs, const std::string& fs) {
    std::string key;
    key.reserve(vs.size() + fs.size() + 2);
    key.append(vs).push_back('\1');
    key.append(fs).push_back('\1');
    return key;
}

// "#line 1 N // name" lines the assembly puts in front of each piece, as "N name" pairs, so a log
// line "N:120(7): error" can be traced to line 120 of that file.
std::string SourceLegend(const std::string& text) {
    std::string legend;
    const std::string marker = "#line 1 ";
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        if (at != 0 && text[at - 1] != '\n') continue;
        const size_t end = text.find('\n', at);
        const std::string line =
            text.substr(at + marker.size(), end == std::string::npos ? end : end - at - marker.size());
        const size_t comment = line.find("//");
        if (comment == std::string::npos) continue;
        std::string number = line.substr(0, line.find_first_of(" \t"));
        size_t name = line.find_first_not_of(" \t", comment + 2);
        if (name == std::string::npos) continue;
        legend += legend.empty() ? "" : ", ";
        legend += number + " " + line.substr(name);
    }
    return legend;
}

// The message's first words are the prefix the host's users know; the whole driver log follows,
// then which step failed and which file each numbered source string of the log is.
void Report(const char* prefix, const std::string& log, const char* step, const std::string& legend) {
    std::string message = std::string(prefix) + log;
    if (!message.empty() && message.back() != '\n') message += '\n';
    message += step;
    if (!legend.empty()) message += "; source strings: " + legend;
    platform::DebugOutput(message.c_str());
    platform::DebugOutput("\n");
    std::fprintf(stdout, "%s\n", message.c_str());
    std::fflush(stdout);
}

// The whole info log, however long (GL_INFO_LOG_LENGTH counts the terminator).
template <typename GetIv, typename GetLog>
std::string InfoLog(GLuint object, GetIv getIv, GetLog getLog) {
    GLint length = 0;
    getIv(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1) return std::string();
    std::string log(static_cast<size_t>(length), '\0');
    GLsizei written = 0;
    getLog(object, length, &written, log.data());
    log.resize(static_cast<size_t>(std::max<GLsizei>(0, std::min<GLsizei>(written, length))));
    return log;
}

struct Stage {
    GLenum type;
    const char* prefix;
    const char* step;
};

const Stage kVertexStage{GL_VERTEX_SHADER, "Vertex Shader error: ", "vertex shader compile failed"};
const Stage kFragmentStage{GL_FRAGMENT_SHADER, "Fragment Shader error: ", "fragment shader compile failed"};

int missingCount = 0;
std::vector<std::string> buildWarnings;

// A build that succeeded may still carry a log: a warning, kept so that tests can fail on it.
void KeepWarnings(GLuint vertex, GLuint fragment, GLuint program) {
    const std::pair<const char*, std::string> logs[] = {
        {"Vertex Shader warning: ", InfoLog(vertex, glGetShaderiv, glGetShaderInfoLog)},
        {"Fragment Shader warning: ", InfoLog(fragment, glGetShaderiv, glGetShaderInfoLog)},
        {"Program link warning: ", InfoLog(program, glGetProgramiv, glGetProgramInfoLog)},
    };
    for (const auto& [prefix, log] : logs) {
        if (log.find_first_not_of(" \t\r\n") == std::string::npos) continue;
        std::lock_guard<std::mutex> lock(CacheMutex());
        buildWarnings.push_back(prefix + log);
    }
}

bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Names of the uniforms a text declares ("uniform [precision] type a, b[4];"), whether or not the
// compiler keeps them: one the program's code never reads is not a fault of the pass that sets it.
void AddDeclaredUniforms(const std::string& text, std::vector<std::string>& names) {
    static const std::string kWord = "uniform";
    for (size_t at = text.find(kWord); at != std::string::npos; at = text.find(kWord, at + kWord.size())) {
        if ((at > 0 && IsNameChar(text[at - 1])) || IsNameChar(text[at + kWord.size()])) continue;
        const size_t end = text.find(';', at);
        if (end == std::string::npos) return;
        std::vector<std::string> words;
        std::string word;
        for (size_t i = at + kWord.size(); i <= end; ++i) {
            const char c = text[i];
            if (c == '[' || c == '=') {  // array size or initialiser: skip to the next name
                while (i < end && text[i] != ',') ++i;
            }
            if (IsNameChar(c)) {
                word += c;
            } else if (!word.empty()) {
                words.push_back(word);
                word.clear();
            }
        }
        size_t first = 0;
        while (first < words.size() && (words[first] == "lowp" || words[first] == "mediump" || words[first] == "highp"))
            ++first;
        for (size_t i = first + 1; i < words.size(); ++i) names.push_back(words[i]);
    }
}

// The cached program for this context and key, with its count raised; 0 when there is none.
GLuint AdoptCached(const ContextRef& context, const std::string& key) {
    std::lock_guard<std::mutex> lock(CacheMutex());
    std::vector<CacheEntry>& entries = Cache();
    for (CacheEntry& entry : entries) {
        if (!entry.context.SameAs(context) || entry.key != key) continue;
        // The host deleted or replaced what the entry names: its names mean nothing here.
        if (!StillValid(entry)) {
            ForgetContext(entries, context);
            return 0;
        }
        ++entry.refCount;
        return entry.program;
    }
    return 0;
}

void AddToCache(ContextRef context, std::string key, GLuint program) {
    std::lock_guard<std::mutex> lock(CacheMutex());
    ++buildCount;
    Cache().push_back(CacheEntry{std::move(context), std::move(key), program, 1, ActiveUniforms(program)});
}

// Starts a compile without asking how it went.
GLuint StartCompile(const Stage& stage, const std::string& text) {
    GLuint shader = glCreateShader(stage.type);
    if (shader == 0) return 0;
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

bool CompiledOrReported(GLuint shader, const Stage& stage, const std::string& text) {
    if (shader == 0) return false;
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return true;
    Report(stage.prefix, InfoLog(shader, glGetShaderiv, glGetShaderInfoLog), stage.step, SourceLegend(text));
    return false;
}

bool LinkedOrReported(GLuint program, const std::string& fs) {
    if (program == 0) return false;
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE) return true;
    Report("Fragment Shader error: ", InfoLog(program, glGetProgramiv, glGetProgramInfoLog), "program link failed",
           SourceLegend(fs));
    return false;
}

}  // namespace

ShaderProgram::ShaderProgram(ShaderProgram&& other) noexcept
    : state(std::exchange(other.state, ProgramState::Empty)),
      program(std::exchange(other.program, 0)),
      context(std::move(other.context)),
      pending(std::exchange(other.pending, Pending{})),
      locations(std::move(other.locations)),
      missing(std::move(other.missing)),
      declared(std::move(other.declared)),
      resolved(std::move(other.resolved)) {}

ShaderProgram& ShaderProgram::operator=(ShaderProgram&& other) noexcept {
    if (this != &other) {
        Release();
        state = std::exchange(other.state, ProgramState::Empty);
        program = std::exchange(other.program, 0);
        context = std::move(other.context);
        pending = std::exchange(other.pending, Pending{});
        locations = std::move(other.locations);
        missing = std::move(other.missing);
        declared = std::move(other.declared);
        resolved = std::move(other.resolved);
    }
    return *this;
}

bool ShaderProgram::Build(const std::string& vs, const std::string& fs) {
    StartBuild(vs, fs);
    Finish(true);
    return IsReady();
}

bool ShaderProgram::BuildOnce(const std::string& vs, const std::string& fs) {
    if (state == ProgramState::Building) Finish(true);  // stays Building only without its context
    if (state == ProgramState::Ready) return true;
    if (state == ProgramState::Failed) return false;
    return Build(vs, fs);
}

void ShaderProgram::StartBuild(const std::string& vs, const std::string& fs) {
    Release();
    if (vs.empty()) {
        state = ProgramState::Failed;
        return;
    }
    for (const std::string* text : {&vs, &fs}) AddDeclaredUniforms(*text, declared);
    ContextRef current = ContextRef::Current();
    std::string key = CacheKey(vs, fs);
    if (const GLuint cached = AdoptCached(current, key)) {
        Adopt(cached, std::move(current));
        return;
    }
    // Nothing asks for a status here: that would wait for the compiler.
    pending.context = std::move(current);
    pending.vertex = StartCompile(kVertexStage, vs);
    pending.fragment = StartCompile(kFragmentStage, fs);
    pending.key = std::move(key);
    pending.vertexText = vs;
    pending.fragmentText = fs;
    if (pending.vertex != 0 && pending.fragment != 0) pending.program = glCreateProgram();
    if (pending.program == 0) {
        // Nothing to wait for: the failure is read, and reported, now.
        if (CompiledOrReported(pending.vertex, kVertexStage, vs))
            CompiledOrReported(pending.fragment, kFragmentStage, fs);
        DropPending();
        declared.clear();
        state = ProgramState::Failed;
        return;
    }
    glAttachShader(pending.program, pending.vertex);
    glAttachShader(pending.program, pending.fragment);
    glLinkProgram(pending.program);
    state = ProgramState::Building;
}

bool ShaderProgram::Finish(bool wait) {
    if (pending.program == 0) return true;
    if (!pending.context.IsCurrent()) return false;
    if (!wait && ParallelCompileAvailable()) {
        GLint done = GL_FALSE;
        glGetProgramiv(pending.program, GL_COMPLETION_STATUS_KHR, &done);
        if (done != GL_TRUE) return false;
    }
    const bool built = CompiledOrReported(pending.vertex, kVertexStage, pending.vertexText) &&
                       CompiledOrReported(pending.fragment, kFragmentStage, pending.fragmentText) &&
                       LinkedOrReported(pending.program, pending.fragmentText);
    if (built) KeepWarnings(pending.vertex, pending.fragment, pending.program);
    for (GLuint s : {pending.vertex, pending.fragment}) {
        glDetachShader(pending.program, s);
        glDeleteShader(s);
    }
    const GLuint linked = pending.program;
    ContextRef owner = std::move(pending.context);
    std::string key = std::move(pending.key);
    pending = Pending{};
    if (!built) {
        glDeleteProgram(linked);
        declared.clear();
        state = ProgramState::Failed;
        return true;
    }
    AddToCache(owner.Share(), std::move(key), linked);
    Adopt(linked, std::move(owner));
    return true;
}

// Deletes what a build in progress made, in its own context (see ContextRef::Delete). A shader still attached goes
// with its program.
void ShaderProgram::DropPending() {
    for (GLuint s : {pending.vertex, pending.fragment}) pending.context.Delete(DeleteShader, s);
    pending.context.Delete(DeleteProgram, pending.program);
    pending = Pending{};
}

bool ParallelCompileAvailable() {
    return GLAD_GL_KHR_parallel_shader_compile || GLAD_GL_ARB_parallel_shader_compile;
}

void ShaderProgram::Adopt(GLuint linked, ContextRef owner) {
    program = linked;
    context = std::move(owner);
    state = ProgramState::Ready;
}

bool BuildPrograms(const std::vector<ProgramRequest>& requests) {
    // Nothing asks for a status until every build has started, so the driver may work on them together.
    for (const ProgramRequest& r : requests) r.program->StartBuild(r.vertex, r.fragment);
    bool ok = true;
    for (const ProgramRequest& r : requests) {
        r.program->Finish(true);
        ok = r.program->IsReady() && ok;
    }
    return ok;
}

void ShaderProgram::Release() {
    DropPending();
    state = ProgramState::Empty;
    locations.clear();
    missing.clear();
    declared.clear();
    resolved.clear();
    if (program == 0) return;
    const GLuint released = std::exchange(program, 0);
    const ContextRef owner = std::move(context);
    if (cacheGone) return;
    std::lock_guard<std::mutex> lock(CacheMutex());
    std::vector<CacheEntry>& entries = Cache();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].program != released || !entries[i].context.SameAs(owner)) continue;
        if (--entries[i].refCount <= 0) {
            // Deleted in the context that built it: now, or the next time it is current with one of our
            // instances; forgotten when it is gone.
            entries[i].context.Delete(DeleteProgram, released);
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return;
    }
}

GLint ShaderProgram::Location(const char* name) {
    for (const LocationEntry& entry : locations)
        if (entry.name == name) return entry.location;
    const GLint location = program ? glGetUniformLocation(program, name) : -1;
    locations.push_back(LocationEntry{name, location});
    return location;
}

GLint ShaderProgram::SetterLocation(const char* name, Missing quiet) {
    const GLint location = Location(name);
    if (location >= 0 || program == 0 || quiet == Missing::Quiet) return location;
    for (const std::string& known : missing)
        if (known == name) return location;
    if (std::find(declared.begin(), declared.end(), name) != declared.end()) return location;
    missing.emplace_back(name);
    std::lock_guard<std::mutex> lock(CacheMutex());
    ++missingCount;
#ifndef NDEBUG
    const std::string message = std::string("Uniform not in program: ") + name;
    platform::DebugOutput(message.c_str());
    platform::DebugOutput("\n");
    std::fprintf(stdout, "%s\n", message.c_str());
    std::fflush(stdout);
#endif
    return location;
}

void ShaderProgram::SetSamplerUnit(const UniformTable& sampler, int unit) {
    const GLint location = Resolve(sampler).Location(0);
    if (location < 0) return;
    int& last = resolved[sampler.Slot()].samplerUnit;
    if (last == unit) return;
    last = unit;
    glUniform1i(location, unit);
}

Uniforms ShaderProgram::Resolve(const UniformTable& table) {
    if (table.Slot() >= resolved.size()) resolved.resize(table.Slot() + 1);
    Resolved& entry = resolved[table.Slot()];
    if (entry.serial != table.Serial()) {
        entry.serial = table.Serial();
        entry.samplerUnit = -1;
        entry.locations.clear();
        for (const std::string& name : table.Names())
            entry.locations.push_back(program ? SetterLocation(name.c_str(), table.MissingMode()) : -1);
    }
    return Uniforms(entry.locations.data());
}

// Slots of the tables alive, so a program's list of resolved tables stays as short as the tables in use; the
// serial tells a table from an earlier one that had its slot.
namespace {
// Set once the slots' storage is gone, as the library unloads: a table destroyed after that (an instance the host
// never de-instantiated goes with the dispatcher, which was made first and so goes last) keeps its slot.
bool slotsGone = false;

struct TableSlots {
    std::mutex mutex;
    std::vector<size_t> free;
    size_t next = 0;
    uint64_t serial = 0;
    TableSlots() = default;
    TableSlots(const TableSlots&) = delete;
    TableSlots& operator=(const TableSlots&) = delete;
    ~TableSlots() { slotsGone = true; }
};
TableSlots& Slots() {
    static TableSlots slots;
    return slots;
}
}  // namespace

UniformTable::UniformTable(std::vector<std::string> tableNames, Missing missingMode)
    : names(std::move(tableNames)), missing(missingMode) {
    TableSlots& s = Slots();
    std::lock_guard<std::mutex> lock(s.mutex);
    serial = ++s.serial;
    if (s.free.empty()) {
        slot = s.next++;
    } else {
        slot = s.free.back();
        s.free.pop_back();
    }
}

UniformTable::~UniformTable() {
    if (slotsGone) return;
    TableSlots& s = Slots();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.free.push_back(slot);
}

void Uniforms::Set(int handle, float v) const {
    if (locations[handle] >= 0) glUniform1f(locations[handle], v);
}

void Uniforms::Set(int handle, int v) const {
    if (locations[handle] >= 0) glUniform1i(locations[handle], v);
}

void Uniforms::Set(int handle, float x, float y) const {
    if (locations[handle] >= 0) glUniform2f(locations[handle], x, y);
}

void Uniforms::Set(int handle, float x, float y, float z, float w) const {
    if (locations[handle] >= 0) glUniform4f(locations[handle], x, y, z, w);
}

void Uniforms::Set(int handle, int x, int y, int z, int w) const {
    if (locations[handle] >= 0) glUniform4i(locations[handle], x, y, z, w);
}

int ProgramBuildCount() {
    std::lock_guard<std::mutex> lock(CacheMutex());
    return buildCount;
}

int ProgramCacheSize() {
    std::lock_guard<std::mutex> lock(CacheMutex());
    return static_cast<int>(Cache().size());
}

std::vector<std::string> TakeBuildWarnings() {
    std::lock_guard<std::mutex> lock(CacheMutex());
    return std::exchange(buildWarnings, {});
}

int MissingUniformCount() {
    std::lock_guard<std::mutex> lock(CacheMutex());
    return missingCount;
}

}  // namespace ffgl
