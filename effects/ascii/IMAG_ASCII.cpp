#include "effects/ascii/IMAG_ASCII.h"

#include "EffectShaders.h"
#include "framework/EffectPresets.h"

IMAG_ASCII::IMAG_ASCII() {
    AddOption("Palette", {"Red", "Cyan", "Green", "White", "Source"}, 0);
    AddRange("Cell_Size", 14.0f, 4.0f, 40.0f);
    AddRange("Contrast", 0.5f, 0.0f, 1.0f);
    AddRange("Glow", 0.4f, 0.0f, 1.0f);
    AddRange("Flicker", 0.3f, 0.0f, 1.0f);
    AddBool("Person_Only", true);
    AddRange("Background", 0.0f, 0.0f, 1.0f);
    AddRange("Floor", 0.0f, 0.0f, 0.6f);
    AddRange("Volume_3D", 0.0f, 0.0f, 1.0f);
    AddRange("Mix", 1.0f, 0.0f, 1.0f);
    // Cells are Cell_Size pixels high on a 1080-line output and 0.66 of that wide.
    EnableCells("Cell_Size", 0.66f, 1080.0f);
    // The helpers block opens the effect's own source: it is part of the text the framework
    // inspects and rewrites.
    FinishEffect(std::string(shaders::ascii::imag_helpers) + shaders::ascii::ascii_effect, quarn::kWithStudio3D,
                 quarn::auto_material::kDigital, quarn::scope_preset::kFullFrameAlpha);
}
