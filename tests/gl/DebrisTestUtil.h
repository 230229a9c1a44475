// Piece state of the debris component as the tests see it: one piece written by hand into the
// front buffers, and the four stage textures read back as float.
#pragma once

#include <array>
#include <cmath>
#include <vector>

#include "GLTestContext.h"
#include "framework/passes/Debris.h"

namespace quarn::testing {

// Field names as in the state table of the simulation.
struct Piece {
    float px = 0, py = 0, vx = 0, vy = 0;
    float life = 0, grav = 0, ang = 0, spin = 0;
    float size = 0, sd = 0, spawned = 0, lifeS = 0;
    float z = 0, vz = 0, tilt = 0, tspd = 0;
    std::array<float, 4> Stage(int s) const {
        switch (s) {
            case 0:
                return {px, py, vx, vy};
            case 1:
                return {life, grav, ang, spin};
            case 2:
                return {size, sd, spawned, lifeS};
            default:
                return {z, vz, tilt, tspd};
        }
    }
};

// The four 96 x 1 stage textures of one buffer: state[s][i * 4 + c].
struct DebrisState {
    std::vector<float> state[kDebrisStages];
    Piece At(int i) const {
        auto v = [&](int s, int c) { return state[s][static_cast<size_t>(i) * 4 + c]; };
        return {v(0, 0), v(0, 1), v(0, 2), v(0, 3), v(1, 0), v(1, 1), v(1, 2), v(1, 3),
                v(2, 0), v(2, 1), v(2, 2), v(2, 3), v(3, 0), v(3, 1), v(3, 2), v(3, 3)};
    }
    int Live() const {
        int n = 0;
        for (int i = 0; i < kDebrisPieces; ++i) n += At(i).life > 0.0f;
        return n;
    }
    bool operator==(const DebrisState& o) const {
        for (int s = 0; s < kDebrisStages; ++s)
            if (state[s] != o.state[s]) return false;
        return true;
    }
};

inline DebrisState ReadFront(const Debris& debris) {
    DebrisState out;
    for (int s = 0; s < kDebrisStages; ++s)
        out.state[s] = ReadPixels(debris.FrontState(s).Framebuffer(), kDebrisPieces, 1);
    return out;
}

// Writes `pieces` (index, state) into the front buffers; every other piece is the all-zero dead one.
inline void WriteFront(const Debris& debris, const std::vector<std::pair<int, Piece>>& pieces) {
    for (int s = 0; s < kDebrisStages; ++s) {
        std::vector<float> texels(kDebrisPieces * 4, 0.0f);
        for (const auto& [i, piece] : pieces) {
            const std::array<float, 4> v = piece.Stage(s);
            for (int c = 0; c < 4; ++c) texels[static_cast<size_t>(i) * 4 + c] = v[c];
        }
        glBindTexture(GL_TEXTURE_2D, debris.FrontState(s).Texture());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kDebrisPieces, 1, GL_RGBA, GL_FLOAT, texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    }
}

}  // namespace quarn::testing
