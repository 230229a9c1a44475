// Writes every program text the plugin can assemble, one file per stage, so that an offline
// validator can check them: quarn_shaderdump OUT_DIR
#include <cstdio>
#include <fstream>
#include <string>

#include "ShaderSources.h"
#include "effects/ascii/IMAG_ASCII.h"
#include "framework/passes/Debris.h"

namespace {

// An effect of the family that keeps memory, so the pre-pass and state-pass texts exist too.
class MemoryEffect : public quarn::FXBase {
public:
    MemoryEffect() {
        AddRange("Amount", 0.5f, 0.0f, 1.0f);
        EnablePre();
        EnableState();
        FinishEffect(
            "vec4 fxPre(vec2 p) { return vec4(srcRGB(p) * Amount, 1.0); }\n"
            "vec4 fxState(vec2 p) { return max(stateAt(p) * 0.9, vec4(field(p).r)); }\n"
            "void main() { vec2 uv = i_uv / maxUV; fragColor = safePM(srcPM(uv) + preAt(uv) * stateAt(uv)); }\n",
            false, 0, 0);
    }
};

bool Write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quarn_shaderdump OUT_DIR\n");
        return 1;
    }
    const std::string dir = std::string(argv[1]) + "/";
    IMAG_ASCII ascii;
    MemoryEffect memory;
    const quarn::DebrisProgramTexts debris = quarn::DefaultDebrisProgramTexts();
    const struct {
        const char* name;
        std::string text;
    } files[] = {
        {"effect.vert", ffglqs::kEffectVertexShader},
        {"framework.vert", shaders::framework_vs},
        {"ascii_main.frag", ascii.WithPrologue(ascii.MainText())},
        {"memory_main.frag", memory.WithPrologue(memory.MainText())},
        {"memory_pre.frag", memory.WithPrologue(memory.PreText())},
        {"memory_state.frag", memory.WithPrologue(memory.StateText())},
        {"mask_field.frag", shaders::mask_field},
        {"blur.frag", shaders::blur},
        {"field_stab.frag", shaders::field_stab},
        {"full_stab.frag", shaders::full_stab},
        {"motion_field.frag", shaders::motion_field},
        {"reveal.frag", shaders::reveal},
        {"physics.frag", shaders::physics},
        {"inertia_prefilter.frag", shaders::inertia_prefilter},
        {"history_copy.frag", shaders::history_copy},
        {"blit.frag", shaders::blit},
        {"debris_simulation.frag", debris.simulation},
        {"debris_render.frag", debris.render},
        {"debris_atlas.frag", debris.atlas},
        {"debris_tiles.frag", debris.tiles},
        {"debris_empty.frag", debris.empty},
    };
    for (const auto& file : files) {
        if (!Write(dir + file.name, file.text)) {
            std::fprintf(stderr, "cannot write %s%s\n", dir.c_str(), file.name);
            return 1;
        }
        std::printf("%s%s\n", dir.c_str(), file.name);
    }
    return 0;
}
