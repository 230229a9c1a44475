#include "DebrisDump.h"

#include <glad/gl.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace host {

namespace {

constexpr int kPieces = 96;
// Column names as a reader of the dump thinks of them; the README's table gives each one's meaning and unit (and
// the shader's shorter name, used by dumps before these).
const char* const kFields[16] = {"posX", "posY",  "velX",    "velY",      "life",  "gravity",    "angle", "spin",
                                 "size", "phase", "newborn", "lifeScale", "depth", "depthSpeed", "tilt",  "tiltSpeed"};

bool IsStateTexture(GLuint name) {
    if (glIsTexture(name) != GL_TRUE) return false;
    glBindTexture(GL_TEXTURE_2D, name);
    GLint w = 0, h = 0, format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    // A name of another texture kind cannot bind here; that error is the host's own, so clear it.
    while (glGetError() != GL_NO_ERROR) {}
    return w == kPieces && h == 1 && format == GL_RGBA32F;
}

}  // namespace

DebrisSnapshot ReadDebrisState() {
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    std::vector<GLuint> found;
    // Names are small consecutive integers; a run of unused names well past the last used one ends the scan.
    for (GLuint name = 1, misses = 0; misses < 4096; ++name) {
        if (glIsTexture(name) != GL_TRUE) {
            ++misses;
            continue;
        }
        misses = 0;
        if (IsStateTexture(name)) found.push_back(name);
    }
    DebrisSnapshot snapshot;
    if (found.size() == 8) {
        // Creation order: names rise within one run of creations.
        std::sort(found.begin(), found.end());
        for (int i = 0; i < 8; ++i) {
            std::vector<float>& texels = snapshot.buffer[i / 4][i % 4];
            texels.assign(kPieces * 4, 0.0f);
            glBindTexture(GL_TEXTURE_2D, found[i]);
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
        }
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return snapshot;
}

int NewestDebrisBuffer(const DebrisSnapshot& before, const DebrisSnapshot& after) {
    if (!before.Exists()) {
        // Made in this frame from cleared state: the front was read, the other written.
        for (int s = 0; s < 4; ++s)
            if (std::any_of(after.buffer[1][s].begin(), after.buffer[1][s].end(), [](float v) { return v != 0.0f; }))
                return 1;
        return 0;
    }
    for (int b = 0; b < 2; ++b)
        for (int s = 0; s < 4; ++s)
            if (before.buffer[b][s] != after.buffer[b][s]) return b;
    return 0;
}

bool WriteDebrisDump(const std::string& path, const DebrisSnapshot& state, int buffer, std::string& error) {
    if (!state.Exists()) return (error = "no debris state in the GL context (is debris on?)", false);
    std::ofstream out(path);
    if (!out) return (error = "cannot write " + path, false);
    const bool json = path.size() > 5 && path.compare(path.size() - 5, 5, ".json") == 0;
    out << (json ? "[\n" : "piece");
    if (!json)
        for (const char* field : kFields) out << "," << field;
    if (!json) out << "\n";
    char number[32];
    for (int i = 0; i < kPieces; ++i) {
        out << (json ? "  {\"piece\": " : "") << i;
        for (int f = 0; f < 16; ++f) {
            std::snprintf(number, sizeof(number), "%.9g", state.buffer[buffer][f / 4][i * 4 + f % 4]);
            if (json)
                out << ", \"" << kFields[f] << "\": " << number;
            else
                out << "," << number;
        }
        out << (json ? (i + 1 < kPieces ? "},\n" : "}\n]\n") : "\n");
    }
    return static_cast<bool>(out) || (error = "cannot write " + path, false);
}

}  // namespace host
