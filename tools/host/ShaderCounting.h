// What a fragment program costs per invocation, seen from its text: the texture reads it makes, counted exactly
// by a rewritten text that bumps an atomic counter per sampler at every read, and the arithmetic it does,
// counted statically from the SPIR-V the reference compiler makes of it (glslangValidator, then spirv-opt with
// constant loops unrolled, read back through spirv-dis).
//
// The static count's rule, one unit per lane operation:
// - every arithmetic, comparison, logical, bit, conversion and derivative instruction counts the components of
//   its result (a vec4 add is 4); a dot product the components of its operands; matrix products every
//   multiply-add;
// - transcendental instructions (sin, cos, tan and their inverses, exp, exp2, log, log2, pow, sqrt,
//   inversesqrt) and float division (a reciprocal on the special-function unit) count 4 per component;
// - length and distance count a dot product plus a square root, normalize also a multiply per component,
//   mix 2, clamp 2 and smoothstep 5 per component, cross 6;
// - every conditional branch and switch counts 1, and the code of both sides of every branch counts: an upper
//   bound where a branch is uniform or mostly taken one way;
// - loads, stores, moves, shuffles, constructors and texture instructions count nothing (reads are counted
//   separately); a loop whose trip count is not a constant counts its body once.
#pragma once

#include <string>
#include <vector>

namespace host {

// A fragment text rewritten to count its reads: every texture, texelFetch and textureLod call (and their
// offset, grad, proj and gather forms) also increments the atomic counter of the sampler it reads, at
// binding 0, offset 4 x its index in `samplers`.
struct ReadCountingText {
    std::string text;
    std::vector<std::string> samplers;  // counter i counts the reads of samplers[i] (as written at the call)
};

// False (and `out` untouched) for a text without a #version line or with an unbalanced call.
bool RewriteForReadCounting(const std::string& source, ReadCountingText& out);

// The text glslangValidator gets for the static count: constant loops marked for unrolling.
std::string MarkLoopsForUnrolling(const std::string& source);

// Weighted operations of the disassembly (spirv-dis) of one fragment program, by the rule above.
double CountSpirvOperations(const std::string& disassembly);

// The static count of a fragment text through the three tools; -1 and `error` when a tool is missing or
// refuses the text. Cached by text for the life of the process.
double StaticOperations(const std::string& fragmentText, std::string& error);

}  // namespace host
