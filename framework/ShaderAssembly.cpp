/*
 * Builds GLSL program texts by plain string editing, without parsing. An effect's own main is
 * renamed out of the way, then the common library, the effect and a wrapper are joined as numbered
 * pieces and passed through the guarded-call rewrite together. Defines and globals go in front,
 * followed by the fx_safe library, which stays outside the rewrite so that built-in calls in it
 * remain as written. The block functions work beside this on bit masks: the idle masks come from
 * control values, and WithoutBlocks turns a mask into the switches of a smaller variant.
 */
#include "framework/ShaderAssembly.h"

#include <cctype>
#include <cstring>

#include "ShaderSources.h"

namespace quarn {
namespace {

struct Rewrite {
    const char* name;
    const char* replacement;
};

// Order matters: log2 is rewritten before log, so "log2(" never reaches the log pass.
const Rewrite kRewrites[] = {
    {"smoothstep", "fxSmoothstep"},
    {"normalize", "fxNormalize"},
    {"sqrt", "fxSqrt"},
    {"pow", "fxPow"},
    {"atan", "fxAtan"},
    {"log2", "fxLog2"},
    {"log", "fxLog"},
};

// The letter test keeps names that merely end in a listed one: "inversesqrt(" stays because 'e'
// precedes "sqrt". The cast is needed because isalnum is undefined for negative char values.
bool IsIdentifierOrDot(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.';
}

// `copied` marks the end of the input already written out. It moves only on a rewrite, so rejected
// matches are carried over by the next append. Blanks before the parenthesis survive: "pow (x,
// 2.0)" becomes "fxPow (x, 2.0)".
std::string RewritePass(const std::string& text, const Rewrite& rewrite) {
    const size_t nameLength = std::strlen(rewrite.name);
    std::string out;
    out.reserve(text.size() + 64);
    size_t copied = 0;
    size_t at = text.find(rewrite.name);
    while (at != std::string::npos) {
        bool rewriteHere = at == 0 || !IsIdentifierOrDot(text[at - 1]);
        size_t after = at + nameLength;
        while (after < text.size() && (text[after] == ' ' || text[after] == '\t')) ++after;
        rewriteHere = rewriteHere && after < text.size() && text[after] == '(';
        if (rewriteHere) {
            out.append(text, copied, at - copied).append(rewrite.replacement);
            copied = at + nameLength;
        }
        at = text.find(rewrite.name, at + nameLength);
    }
    out.append(text, copied, std::string::npos);
    return out;
}

// These go ahead of the pieces because the substituted effect text reads fxUV where it had i_uv,
// and GLSL needs a declaration before use.
const char* const kMainGlobals =
    "vec2 fxUV;\n"
    "vec2 fxUV0;\n"
    "uniform sampler2D revealField;\n"
    "uniform sampler2D inertiaField;\n"
    "uniform float fxInertiaPre;\n";

std::string Define(const char* name, bool on) {
    return std::string("#define ") + name + (on ? " 1\n" : " 0\n");
}

}  // namespace

// Generic inertia brings its block and both path bits, 1 + 8 + 16 = 25, whatever
// inertiaPrefiltered and inertiaInline say.
unsigned CompiledBlocks(const BuildSwitches& switches) {
    const unsigned inertia = kInertiaBlock | kInertiaPrefilteredPath | kInertiaInlinePath;
    return (switches.genericInertia ? inertia : 0u) | (switches.make3D ? kStudio3DBlock : 0u) |
           (switches.motionReveal ? kRevealBlock : 0u) | (switches.volume3D ? kVolume3DBlock : 0u);
}

// Bits can only turn switches off. brand and noiseDirect have no bit and pass through as they
// came.
BuildSwitches WithoutBlocks(BuildSwitches switches, unsigned blocks) {
    if (blocks & kInertiaBlock) switches.genericInertia = false;
    if (blocks & kStudio3DBlock) switches.make3D = false;
    if (blocks & kRevealBlock) switches.motionReveal = false;
    if (blocks & kInertiaPrefilteredPath) switches.inertiaPrefiltered = false;
    if (blocks & kInertiaInlinePath) switches.inertiaInline = false;
    if (blocks & kVolume3DBlock) switches.volume3D = false;
    return switches;
}

// The comparisons are negated so that NaN counts as idle. Inertia 0, Studio 3D 0.5, motion mode 1
// and motion 0 give 1 | 4 = 5.
unsigned IdleBlocks(float inertia, float studio3D, float motionMode, float motion) {
    unsigned idle = 0;
    if (!(inertia > 0.0f)) idle |= kInertiaBlock;
    if (!(studio3D > 0.001f)) idle |= kStudio3DBlock;
    if (!(motionMode > 0.5f && motion > 0.001f)) idle |= kRevealBlock;
    return idle;
}

// Not negated as in IdleBlocks: a NaN control fails this comparison and keeps the block in.
unsigned IdleVolumeBlock(float volume3D) {
    return volume3D <= 0.001f ? kVolume3DBlock : 0u;
}

// Takes the mask IdleBlocks returned, so that has to be worked out first.
unsigned IdleInertiaPath(unsigned idleBlocks, bool bigOutput) {
    if (idleBlocks & kInertiaBlock) return 0u;
    return bigOutput ? kInertiaInlinePath : kInertiaPrefilteredPath;
}

// Matches the exact text, so "void main(void)" leaves the source unchanged.
std::string RenameFirstMain(const std::string& source, const char* newName) {
    static const std::string kMain = "void main()";
    const size_t at = source.find(kMain);
    if (at == std::string::npos) return source;
    std::string out = source;
    out.replace(at, kMain.size(), std::string("void ") + newName + "()");
    return out;
}

std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
    // An empty `from` would be found at `copied` again and again without moving on, and the loop
    // would not end.
    if (from.empty()) return text;
    std::string out;
    out.reserve(text.size());
    size_t copied = 0;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, copied)) {
        out.append(text, copied, at - copied).append(to);
        copied = at + from.size();
    }
    out.append(text, copied, std::string::npos);
    return out;
}

std::string RewriteFragileCalls(const std::string& text) {
    std::string out = text;
    // Each pass reads the previous one's output. The replacements capitalise the old name
    // ("fxSqrt"), and the search is case-sensitive, so no later pass matches inside them.
    for (const Rewrite& rewrite : kRewrites) out = RewritePass(out, rewrite);
    return out;
}

// The search is case-sensitive: a source that mentions just "Inertia" still counts as generic.
bool UsesGenericInertia(const std::string& effectSource) {
    return effectSource.find("bodyVel") == std::string::npos && effectSource.find("inertia") == std::string::npos;
}

std::string MainDefinesBlock(const BuildSwitches& switches) {
    return Define("FX_GENERIC_INERTIA", switches.genericInertia) + Define("FX_MAKE_3D", switches.make3D) +
           Define("FX_MOTION_REVEAL", switches.motionReveal) + Define("FX_BRAND", switches.brand) + kMainGlobals;
}

std::string SourcePiece(SourceString number, const std::string& text) {
    static const char* const kNames[] = {"generated",
                                         "shaders/fx_safe.glsl",
                                         "shaders/common.glsl",
                                         "effect source",
                                         "shaders/main_wrapper.glsl",
                                         "shaders/pre_wrapper.glsl",
                                         "shaders/state_wrapper.glsl",
                                         "shaders/cell_wrapper.glsl"};
    const int n = static_cast<int>(number);
    return "#line 1 " + std::to_string(n) + " // " + kNames[n] + "\n" + text;
}

namespace {
// A piece that does not end its last line would run into the next piece's #line directive.
std::string Ended(const std::string& text) {
    return text.empty() || text.back() == '\n' ? text : text + "\n";
}
}  // namespace

std::string AssembleMainText(const std::string& effectSource, const BuildSwitches& switches) {
    // Substitutes in the effect alone; common and the wrapper keep their i_uv. It is a text match,
    // so a longer name such as "i_uv2" changes too, to "fxUV2".
    const std::string effect = ReplaceAll(RenameFirstMain(effectSource, "fxMainQuarn"), "i_uv", "fxUV");
    const std::string body = SourcePiece(SourceString::Common, Ended(shaders::common)) +
                             SourcePiece(SourceString::Effect, Ended(effect)) +
                             SourcePiece(SourceString::MainWrapper, shaders::main_wrapper);
    // Only variants carry these; the full text keeps both paths and chooses by fxInertiaPre.
    std::string paths;
    if (!switches.inertiaPrefiltered) paths += "#define FX_NO_INERTIA_PREFILTERED 1\n";
    if (!switches.inertiaInline) paths += "#define FX_NO_INERTIA_INLINE 1\n";
    if (!switches.volume3D) paths += "#define FX_NO_VOLUME_3D 1\n";
    if (!switches.noiseDirect) paths += "#define FX_NO_NOISE_DIRECT 1\n";
    return MainDefinesBlock(switches) + paths + SourcePiece(SourceString::FxSafe, Ended(shaders::fx_safe)) +
           RewriteFragileCalls(body);
}

// The effect is carried for its other functions while its main gets an unused name, leaving "void
// main()" to the wrapper. Unlike the main text, i_uv is not substituted here.
std::string AssemblePassText(const std::string& effectSource, PassKind kind) {
    const std::string effect = RenameFirstMain(effectSource, "fxUnusedMainQuarn");
    // This table and the two below are indexed by PassKind and must follow its order: State is 1
    // and picks the state wrapper and FX_STATE.
    static const SourceString kWrappers[] = {SourceString::PreWrapper, SourceString::StateWrapper,
                                             SourceString::CellWrapper};
    static const char* const kWrapperTexts[] = {shaders::pre_wrapper, shaders::state_wrapper, shaders::cell_wrapper};
    static const char* const kDefines[] = {"#define FX_PRE 1\n", "#define FX_STATE 1\n", "#define FX_CELLS 1\n"};
    const int k = static_cast<int>(kind);
    const std::string body = SourcePiece(SourceString::Common, Ended(shaders::common)) +
                             SourcePiece(SourceString::Effect, Ended(effect)) +
                             SourcePiece(kWrappers[k], kWrapperTexts[k]);
    const std::string defines = std::string(kDefines[k]) +
                                "vec2 fxUV;\n"
                                "vec2 fxUV0;\n"
                                "uniform sampler2D revealField;\n";
    return defines + SourcePiece(SourceString::FxSafe, Ended(shaders::fx_safe)) + RewriteFragileCalls(body);
}

std::string WithIntegerOutput(const std::string& prologuedText) {
    static const std::string kOutput = "out vec4 fragColor;";
    const size_t at = prologuedText.find(kOutput);
    if (at == std::string::npos) return prologuedText;
    std::string out = prologuedText;
    // Dropping just "out" leaves an ordinary global of the same name, so assignments to fragColor
    // still compile.
    out.replace(at, kOutput.size(), "vec4 fragColor;");
    return out;
}

}  // namespace quarn
