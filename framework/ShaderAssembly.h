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
};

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
enum class SourceString { Generated, FxSafe, Common, Effect, MainWrapper, PreWrapper, StateWrapper };
std::string SourcePiece(SourceString number, const std::string& text);

// Defines, fx-safe library, then the rewritten common library + substituted effect + main wrapper.
std::string AssembleMainText(const std::string& effectSource, const BuildSwitches& switches);

enum class PassKind { Pre, State };
// The pre-pass or state-pass text of an effect that enabled it.
std::string AssemblePassText(const std::string& effectSource, PassKind kind);

}  // namespace quarn
