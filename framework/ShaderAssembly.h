// Turning an effect's fragment source into the texts of its programs: the main-function rename,
// the displaced-coordinate substitution, the defines block and the guarded built-in rewrite.
#pragma once

#include <string>

namespace quarn {

struct BuildSwitches {
    bool genericInertia = false;
    bool make3D = false;
    bool motionReveal = false;
    bool brand = false;
    // The two ways the inertia block finds its displacement; a variant keeps only the one the frame takes.
    bool inertiaPrefiltered = true;
    bool inertiaInline = true;
    // The relighting the effect's finish() applies for its Volume_3D control.
    bool volume3D = true;
    // Studio 3D's tube noise hashed in the program where a frame has no noise lattice; variants read only the
    // lattice, and a frame without one draws with the full text.
    bool noiseDirect = true;
};

// Wrapper blocks of the main program that a variant can leave out, as bits.
enum WrapperBlock : unsigned {
    kInertiaBlock = 1u,
    kStudio3DBlock = 2u,
    kRevealBlock = 4u,
    kInertiaPrefilteredPath = 8u,  // the one tap of the pre-filtered displacement
    kInertiaInlinePath = 16u,      // the nine taps of the inline low-pass
    kVolume3DBlock = 32u,          // the effect's Volume 3D relighting in finish()
};
constexpr unsigned kWrapperBlockSets = 64;  // every combination of the bits

// The blocks `switches` compile into the main text.
unsigned CompiledBlocks(const BuildSwitches& switches);
// `switches` with the given blocks compiled out.
BuildSwitches WithoutBlocks(BuildSwitches switches, unsigned blocks);

// The blocks whose controls make them do nothing this frame: inertia at Inertia 0, Studio 3D at
// Studio_3D <= 0.001, the reveal unless Motion_Mode > 0.5 and Motion > 0.001. The comparisons are the
// wrapper's own, in float, so a variant without these blocks draws exactly what the full text draws.
unsigned IdleBlocks(float inertia, float studio3D, float motionMode, float motion);
// The Volume 3D block when the effect's control makes it do nothing: at Volume_3D <= 0.001, the
// comparison of the relighting itself (a software rasteriser would otherwise still read its field taps).
unsigned IdleVolumeBlock(float volume3D);
// The inertia path the frame does not take: the inline taps on big outputs (fxInertiaPre 1), else the
// pre-filtered tap. Nothing when the whole inertia block is idle anyway.
unsigned IdleInertiaPath(unsigned idleBlocks, bool bigOutput);

// The first "void main()" becomes "void <newName>()"; later ones stay.
std::string RenameFirstMain(const std::string& source, const char* newName);

// Every occurrence of `from`, scanning left to right and continuing after each replacement.
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to);

// Calls of smoothstep, normalize, sqrt, pow, atan, log2 and log become calls of their fx versions:
// whole identifiers only (not after a letter, digit, '_' or '.'), followed by blanks or tabs and '('.
std::string RewriteFragileCalls(const std::string& text);

// True unless the source mentions "bodyVel" or "inertia" anywhere (comments included).
bool UsesGenericInertia(const std::string& effectSource);

std::string MainDefinesBlock(const BuildSwitches& switches);

// The numbered pieces of an assembled program text. Each piece after the defines starts with
// "#line 1 <number> // <file>", so a driver message "3:120(7): error" means line 120 of the effect
// source, and the shader build names the files in its message.
enum class SourceString { Generated, FxSafe, Common, Effect, MainWrapper, PreWrapper, StateWrapper, CellWrapper };
std::string SourcePiece(SourceString number, const std::string& text);

// Defines, fx-safe library, then the rewritten common library + substituted effect + main wrapper.
std::string AssembleMainText(const std::string& effectSource, const BuildSwitches& switches);

enum class PassKind { Pre, State, Cells };
// The pre-pass, state-pass or cell-program text of an effect that enabled it.
std::string AssemblePassText(const std::string& effectSource, PassKind kind);
// A prologued cell-program text with the prologue's colour output taken out: the cell program writes integers
// through an output of its own, and the effect code it carries still assigns fragColor.
std::string WithIntegerOutput(const std::string& prologuedText);

}  // namespace quarn
