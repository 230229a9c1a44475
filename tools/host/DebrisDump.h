// The debris piece state of a plugin instance, read from the GL context the host shares with it. The
// host sees the plugin only through plugMain, so it finds the state by its shape: the instance's only
// 96 x 1 RGBA32F textures, eight of them, made in the order front stages 0..3, back stages 0..3.
#pragma once

#include <string>
#include <vector>

namespace host {

struct DebrisSnapshot {
    // buffer[b][s]: stage s of buffer b, 96 x 4 floats; empty when the state does not exist.
    std::vector<float> buffer[2][4];
    bool Exists() const { return !buffer[0][0].empty(); }
};

// Reads the state textures of the (single) instance in the current context; restores the texture
// binding of the active unit.
DebrisSnapshot ReadDebrisState();

// The buffer a frame wrote: the one that differs between `before` and `after` (0 when neither does,
// as both then hold the same pieces).
int NewestDebrisBuffer(const DebrisSnapshot& before, const DebrisSnapshot& after);

// Writes the 96 pieces of one buffer, one line per piece with the fields of the four stages:
// .json as an array of objects, anything else as CSV with a header line.
bool WriteDebrisDump(const std::string& path, const DebrisSnapshot& state, int buffer, std::string& error);

}  // namespace host
