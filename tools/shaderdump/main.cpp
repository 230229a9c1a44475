// Writes every program text the plugin can assemble, one file per stage, so that an offline
// validator can check them: quarn_shaderdump OUT_DIR
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "EffectCatalogue.h"
#include "ShaderSources.h"
#include "framework/EffectPresets.h"
#include "framework/passes/Debris.h"

namespace {

// An effect of the family that keeps memory, so the pre-pass and state-pass texts exist too.
class MemoryEffect : public quarn::FXBase {
public:
    // The parameter name doubles as an identifier in the shader text: fxPre multiplies by Amount,
    // so renaming it here means renaming it there.
    MemoryEffect() {
        AddRange("Amount", 0.5f, 0.0f, 1.0f);
        // Both passes are switched on because main in the text below reads them back through preAt
        // and stateAt.
        EnablePre();
        EnableState();
        FinishEffect(
            "vec4 fxPre(vec2 p) { return vec4(srcRGB(p) * Amount, 1.0); }\n"
            "vec4 fxState(vec2 p) { return max(stateAt(p) * 0.9, vec4(field(p).r)); }\n"
            "void main() { vec2 uv = i_uv / maxUV; fragColor = safePM(srcPM(uv) + preAt(uv) * stateAt(uv)); }\n",
            quarn::kWithoutStudio3D, quarn::auto_material::kFragment, quarn::scope_preset::kPersonAlpha);
    }
};

struct File {
    std::string name;
    std::string text;
};

// The main text of an effect, and its pre-pass, state-pass and cell texts when it has them.
void AddEffect(std::vector<File>& files, const std::string& name, const quarn::FXBase& effect) {
    // The suffix keeps the stages of one effect apart: "memory" gives memory_main.frag,
    // memory_pre.frag and so on.
    files.push_back({name + "_main.frag", effect.WithPrologue(effect.MainText())});
    // An empty text means the effect lacks that stage. Without the test, a file holding little
    // more than the prologue would be written.
    if (!effect.PreText().empty()) files.push_back({name + "_pre.frag", effect.WithPrologue(effect.PreText())});
    if (!effect.StateText().empty()) files.push_back({name + "_state.frag", effect.WithPrologue(effect.StateText())});
    // The integer output conversion is applied last, to the text with its prologue already in
    // place.
    if (!effect.CellText().empty())
        files.push_back({name + "_cells.frag", quarn::WithIntegerOutput(effect.WithPrologue(effect.CellText()))});
}

bool Write(const std::string& path, const std::string& text) {
    // Binary mode keeps the line ends as they are in the text on every platform. An existing file
    // is replaced.
    std::ofstream out(path, std::ios::binary);
    out << text;
    // A failed open also ends up here as false, since writing to a failed stream does nothing.
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quarn_shaderdump OUT_DIR\n");
        return 1;
    }
    // The directory must already exist, as opening a file does not create it.
    const std::string dir = std::string(argv[1]) + "/";
    const quarn::DebrisProgramTexts debris = quarn::DefaultDebrisProgramTexts();
    std::vector<File> files = {
        {"effect.vert", ffglqs::kEffectVertexShader},
        {"framework.vert", shaders::framework_vs},
    };
    // The texts are copied into files as strings, so the effect is needed only during the call.
    for (const quarn::plugin::EffectEntry& entry : quarn::plugin::kAllEffects)
        AddEffect(files, entry.name, *entry.make());
    AddEffect(files, "memory", MemoryEffect());
    // These go out exactly as held, without an effect's prologue.
    const std::vector<File> framework = {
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
        {"debris_reach.frag", debris.reach},
        {"debris_tiles.frag", debris.tiles},
        {"debris_empty.frag", debris.empty},
    };
    files.insert(files.end(), framework.begin(), framework.end());
    for (const auto& file : files) {
        // The first failure ends the run, leaving the files already written in place.
        if (!Write(dir + file.name, file.text)) {
            std::fprintf(stderr, "cannot write %s%s\n", dir.c_str(), file.name.c_str());
            return 1;
        }
        std::printf("%s%s\n", dir.c_str(), file.name.c_str());
    }
    return 0;
}
