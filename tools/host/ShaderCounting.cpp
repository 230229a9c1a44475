/*
 * Measures what a GLSL shader costs, in two independent ways. RewriteForReadCounting returns a
 * text in which each recognised texture read first bumps an atomic counter belonging to its
 * sampler, so that running the shader counts its reads. StaticOperations estimates arithmetic
 * without running anything: it marks the loops for unrolling, sends the text through
 * glslangValidator, spirv-opt and spirv-dis, and CountSpirvOperations adds up a weight per
 * instruction of the disassembly. Its results, failures included, are kept per shader text behind
 * a mutex. On Windows the static count reports an error instead.
 */
#include "ShaderCounting.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <unordered_map>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace host {

namespace {

// Names are compared as whole words. Calls that fetch no texel, such as textureSize, are absent
// and so stay uncounted.
const std::set<std::string> kReadCalls = {"texture",          "textureLod",          "textureOffset",
                                          "textureLodOffset", "textureGrad",         "textureGradOffset",
                                          "textureProj",      "textureProjLod",      "textureProjOffset",
                                          "textureGather",    "textureGatherOffset", "texelFetch",
                                          "texelFetchOffset"};

bool IsWordChar(char c) {
    // The cast matters: isalnum is undefined for a negative char, which bytes above 127 can be.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Copies a text while wrapping every read call in a comma expression that first bumps its sampler's counter.
class ReadRewriter {
public:
    // Both arguments are kept by reference and must outlive the rewriter. `samplers` fills in the
    // order samplers are first met, and a position in it is the number of that sampler's counter.
    ReadRewriter(const std::string& text, std::vector<std::string>& samplers) : s_(text), samplers_(samplers) {}

    // s_[from, to) into `out`; false on a call whose parenthesis does not close.
    bool Copy(size_t from, size_t to, std::string& out) {
        size_t i = from;
        while (i < to) {
            // Comments and preprocessor lines pass through untouched; a counter call must not land
            // inside them.
            const size_t skipped = SkipNonCode(i, to);
            if (skipped != i) {
                out.append(s_, i, skipped - i);
                i = skipped;
                continue;
            }
            if (!IsWordChar(s_[i])) {
                out.push_back(s_[i++]);
                continue;
            }
            // Takes the identifier in one piece, so a function called mytexture is not mistaken
            // for a read.
            size_t end = i;
            while (end < to && IsWordChar(s_[end])) ++end;
            const std::string word = s_.substr(i, end - i);
            size_t open = end;
            while (open < to && std::isspace(static_cast<unsigned char>(s_[open]))) ++open;
            if (std::isdigit(static_cast<unsigned char>(s_[i])) || !kReadCalls.count(word) || open >= to ||
                s_[open] != '(') {
                out += word;
                // Stops right after the word even when white space was looked over to find a
                // parenthesis; the next turns copy that space.
                i = end;
                continue;
            }
            const size_t close = Match(open, to);
            if (close == std::string::npos) return false;
            // "texture(tex, uv)" becomes "(atomicCounterIncrement(quarnReads0), texture(tex,
            // uv))". A comma expression has the value of its last part, so the wrapped call still
            // fits wherever the read stood.
            out += "(atomicCounterIncrement(quarnReads" + std::to_string(Counter(FirstArgument(open, close))) + "), " +
                   word + "(";
            // The arguments go through the same rewriting, so nested reads are counted too. In
            // "texture(a, texture(b, uv).xy)" the outer sampler a gets counter 0 before the
            // recursion gives b counter 1.
            if (!Copy(open + 1, close, out)) return false;
            out += "))";
            i = close + 1;
        }
        return true;
    }

private:
    // The end of a comment or preprocessor line starting at i, or i.
    size_t SkipNonCode(size_t i, size_t to) const {
        // A '#' starts a directive only as the first non-blank character of its line. The returned
        // offset is that of the line break itself, which the caller then copies as ordinary text.
        if (s_.compare(i, 2, "//") == 0 || (s_[i] == '#' && AtLineStart(i))) {
            const size_t eol = s_.find('\n', i);
            return std::min(to, eol == std::string::npos ? s_.size() : eol);
        }
        if (s_.compare(i, 2, "/*") == 0) {
            const size_t end = s_.find("*/", i + 2);
            // A comment that never closes runs to the end of the text. The result is held to `to`,
            // so a caller working on a part of the text does not run past it.
            return std::min(to, end == std::string::npos ? s_.size() : end + 2);
        }
        return i;
    }

    bool AtLineStart(size_t i) const {
        while (i > 0 && (s_[i - 1] == ' ' || s_[i - 1] == '\t')) --i;
        return i == 0 || s_[i - 1] == '\n';
    }

    // The parenthesis that closes the one at `open`, or npos.
    size_t Match(size_t open, size_t to) const {
        // The scan begins on the opening parenthesis itself, which brings depth to 1; the match is
        // where it returns to 0. Parentheses inside comments are skipped and cannot upset the
        // balance.
        int depth = 0;
        for (size_t i = open; i < to;) {
            const size_t skipped = SkipNonCode(i, to);
            if (skipped != i) {
                i = skipped;
                continue;
            }
            if (s_[i] == '(') ++depth;
            if (s_[i] == ')' && --depth == 0) return i;
            ++i;
        }
        return std::string::npos;
    }

    std::string FirstArgument(size_t open, size_t close) const {
        // Square brackets count as nesting along with parentheses, so a comma inside an index does
        // not end the argument: "(tex[f(a, b)], uv)" gives "tex[f(a, b)]".
        int depth = 0;
        size_t i = open + 1;
        for (; i < close; ++i) {
            if (s_[i] == '(' || s_[i] == '[') ++depth;
            if (s_[i] == ')' || s_[i] == ']') --depth;
            if (s_[i] == ',' && depth == 0) break;
        }
        return Trim(s_.substr(open + 1, i - open - 1));
    }

    // Samplers are told apart by their spelling in the source: "tex[0]" and "tex[1]" get a counter
    // each. A number once given must not change, because it is already written into the output.
    size_t Counter(const std::string& sampler) {
        const auto found = std::find(samplers_.begin(), samplers_.end(), sampler);
        if (found != samplers_.end()) return static_cast<size_t>(found - samplers_.begin());
        samplers_.push_back(sampler);
        return samplers_.size() - 1;
    }

    const std::string& s_;
    std::vector<std::string>& samplers_;
};

// The offset just past the #version line, or npos.
size_t AfterVersionLine(const std::string& text) {
    // Callers treat a missing #version differently: RewriteForReadCounting gives up,
    // MarkLoopsForUnrolling returns its text unchanged.
    const size_t version = text.find("#version");
    if (version == std::string::npos) return std::string::npos;
    const size_t eol = text.find('\n', version);
    return eol == std::string::npos ? text.size() : eol + 1;
}

// The offset just past the last #extension line at or after `from` (`from` when there is none). Declarations
// go there: extension directives come before any declaration.
size_t AfterExtensionLines(const std::string& text, size_t from) {
    // Each directive found moves the offset further, so the last one decides even when other lines
    // stand between them.
    size_t after = from;
    for (size_t at = text.find("#extension", from); at != std::string::npos; at = text.find("#extension", at + 1)) {
        const size_t eol = text.find('\n', at);
        after = eol == std::string::npos ? text.size() : eol + 1;
    }
    return after;
}

// Components of each type of a disassembly and the result type of each value.
struct SpirvTypes {
    std::unordered_map<std::string, int> components;  // type id -> lanes (a matrix: columns x rows)
    std::unordered_map<std::string, int> columns;     // matrix type id -> columns
    std::unordered_map<std::string, std::string> typeOf;

    // A type that was never noted counts as one lane, so an unfamiliar instruction gets a modest
    // weight instead of failing.
    int Of(const std::string& type) const {
        const auto found = components.find(type);
        return found == components.end() ? 1 : found->second;
    }
    int OfValue(const std::string& value) const {
        const auto found = typeOf.find(value);
        return found == typeOf.end() ? 1 : Of(found->second);
    }
};

// "%7 = OpFAdd %v4float %5 %6" gives the result "%7", the op "OpFAdd" and three operands. For an
// instruction with a typed result, operands[0] is that type and the arguments start at 1.
struct SpirvLine {
    std::string result, op;
    std::vector<std::string> operands;
};

SpirvLine ParseLine(const std::string& line) {
    std::istringstream in(line);
    SpirvLine parsed;
    std::string word;
    in >> word;
    if (!word.empty() && word[0] == '%') {
        parsed.result = word;
        in >> word;  // "="
        in >> parsed.op;
    } else {
        // An instruction without a result begins with its opcode. An empty line leaves `op` empty,
        // which the caller takes as nothing to count.
        parsed.op = word;
    }
    while (in >> word) parsed.operands.push_back(word);
    return parsed;
}

// Works in one pass because SPIR-V declares a type before using it. A vector of 3 floats gets 3
// lanes, and a matrix of 3 such columns gets 9.
void NoteType(const SpirvLine& l, SpirvTypes& types) {
    if (l.op == "OpTypeVector" && l.operands.size() == 2) {
        types.components[l.result] = types.Of(l.operands[0]) * std::atoi(l.operands[1].c_str());
    } else if (l.op == "OpTypeMatrix" && l.operands.size() == 2) {
        const int columns = std::atoi(l.operands[1].c_str());
        types.components[l.result] = types.Of(l.operands[0]) * columns;
        types.columns[l.result] = columns;
    } else if (l.op.compare(0, 6, "OpType") == 0) {
        // Scalars, and also structs, arrays and pointers, count as one lane.
        types.components[l.result] = 1;
    } else if (!l.result.empty() && !l.operands.empty()) {
        // Takes the first operand as the result's type. Where it is something else, such as the
        // string of an import, it matches no known type and is later read as one lane.
        types.typeOf[l.result] = l.operands[0];
    }
}

// Instructions that cost one operation per lane of their result: a vec4 addition counts 4. Those
// named neither here nor in Operation, such as loads, stores, shuffles and image reads, count 0.
const std::set<std::string> kPerComponent = {"OpFAdd",
                                             "OpFSub",
                                             "OpFMul",
                                             "OpFMod",
                                             "OpFRem",
                                             "OpFNegate",
                                             "OpIAdd",
                                             "OpISub",
                                             "OpIMul",
                                             "OpSDiv",
                                             "OpUDiv",
                                             "OpSMod",
                                             "OpUMod",
                                             "OpSRem",
                                             "OpSNegate",
                                             "OpVectorTimesScalar",
                                             "OpMatrixTimesScalar",
                                             "OpShiftLeftLogical",
                                             "OpShiftRightLogical",
                                             "OpShiftRightArithmetic",
                                             "OpBitwiseAnd",
                                             "OpBitwiseOr",
                                             "OpBitwiseXor",
                                             "OpNot",
                                             "OpBitFieldInsert",
                                             "OpBitFieldSExtract",
                                             "OpBitFieldUExtract",
                                             "OpBitReverse",
                                             "OpBitCount",
                                             "OpIEqual",
                                             "OpINotEqual",
                                             "OpUGreaterThan",
                                             "OpSGreaterThan",
                                             "OpUGreaterThanEqual",
                                             "OpSGreaterThanEqual",
                                             "OpULessThan",
                                             "OpSLessThan",
                                             "OpULessThanEqual",
                                             "OpSLessThanEqual",
                                             "OpLogicalEqual",
                                             "OpLogicalNotEqual",
                                             "OpLogicalOr",
                                             "OpLogicalAnd",
                                             "OpLogicalNot",
                                             "OpSelect",
                                             "OpConvertFToU",
                                             "OpConvertFToS",
                                             "OpConvertSToF",
                                             "OpConvertUToF",
                                             "OpUConvert",
                                             "OpSConvert",
                                             "OpFConvert",
                                             "OpIsNan",
                                             "OpIsInf",
                                             "OpFOrdEqual",
                                             "OpFUnordEqual",
                                             "OpFOrdNotEqual",
                                             "OpFUnordNotEqual",
                                             "OpFOrdLessThan",
                                             "OpFUnordLessThan",
                                             "OpFOrdGreaterThan",
                                             "OpFUnordGreaterThan",
                                             "OpFOrdLessThanEqual",
                                             "OpFUnordLessThanEqual",
                                             "OpFOrdGreaterThanEqual",
                                             "OpFUnordGreaterThanEqual",
                                             "OpDPdx",
                                             "OpDPdy",
                                             "OpFwidth",
                                             "OpDPdxFine",
                                             "OpDPdyFine",
                                             "OpFwidthFine",
                                             "OpDPdxCoarse",
                                             "OpDPdyCoarse",
                                             "OpFwidthCoarse"};

// Instruction names of the GLSL extended set as spirv-dis prints them, without an "Op" in front.
const std::set<std::string> kTranscendental = {"Sin",   "Cos",  "Tan",  "Asin", "Acos",       "Atan",
                                               "Atan2", "Sinh", "Cosh", "Tanh", "Exp",        "Exp2",
                                               "Log",   "Log2", "Pow",  "Sqrt", "InverseSqrt"};

// Weight per lane of the functions above and of a float division. Length, Distance and Normalize
// add it once, whatever the vector's size.
constexpr double kTranscendentalWeight = 4.0;

double ExtendedOperation(const SpirvLine& l, const SpirvTypes& types) {
    // OpExtInst %type %set Name operands...
    if (l.operands.size() < 3) return 0.0;
    const std::string& name = l.operands[2];
    const double n = types.Of(l.operands[0]);
    // Length and Distance return a scalar, so their cost has to come from the lanes of the
    // argument. A vec3 Length is 3 + 4 = 7, while a vec3 Normalize is 2 x 3 + 4 = 10.
    const double in = l.operands.size() > 3 ? types.OfValue(l.operands[3]) : n;
    if (kTranscendental.count(name)) return kTranscendentalWeight * n;
    if (name == "Length") return in + kTranscendentalWeight;
    if (name == "Distance") return 2.0 * in + kTranscendentalWeight;
    if (name == "Normalize") return 2.0 * n + kTranscendentalWeight;
    if (name == "FMix" || name == "FClamp" || name == "UClamp" || name == "SClamp") return 2.0 * n;
    if (name == "SmoothStep") return 5.0 * n;
    if (name == "Cross") return 6.0;
    // Every other extended function, such as FAbs or Floor, counts one operation per lane.
    return n;
}

double Operation(const SpirvLine& l, const SpirvTypes& types) {
    // Handled before the lane lookup, because the first operand of a branch is a condition or
    // selector and not a type.
    if (l.op == "OpBranchConditional" || l.op == "OpSwitch") return 1.0;
    if (l.operands.empty()) return 0.0;
    const double n = types.Of(l.operands[0]);
    if (kPerComponent.count(l.op)) return n;
    if (l.op == "OpFDiv") return kTranscendentalWeight * n;
    // The result is a scalar, so the lanes come from the argument: a vec3 dot product counts 3.
    if (l.op == "OpDot" && l.operands.size() > 1) return types.OfValue(l.operands[1]);
    if ((l.op == "OpAny" || l.op == "OpAll") && l.operands.size() > 1) return types.OfValue(l.operands[1]);
    if (l.op == "OpMatrixTimesVector" || l.op == "OpVectorTimesMatrix") {
        // The matrix may be either operand, so the first one whose type has columns is used. A
        // mat4 times a vec4 counts 16, one per matrix element.
        for (size_t k = 1; k < l.operands.size(); ++k) {
            const auto type = types.typeOf.find(l.operands[k]);
            if (type != types.typeOf.end() && types.columns.count(type->second)) return types.Of(type->second);
        }
        return n;
    }
    if (l.op == "OpMatrixTimesMatrix" && l.operands.size() > 1) {
        const auto left = types.typeOf.find(l.operands[1]);
        const auto cols = left == types.typeOf.end() ? types.columns.end() : types.columns.find(left->second);
        // Each element of the product takes one step per column of the left matrix: mat3 times
        // mat3 is 9 x 3 = 27.
        return n * (cols == types.columns.end() ? 1 : cols->second);
    }
    if (l.op == "OpExtInst") return ExtendedOperation(l, types);
    return 0.0;
}

#if !defined(_WIN32)
bool ReadWhole(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

// Runs `command` with its output in `log`; true when it exits with 0.
bool Run(const std::string& command, const std::string& log) {
    // Each run overwrites the log, so on failure it holds the words of the tool that just failed.
    return std::system((command + " > '" + log + "' 2>&1").c_str()) == 0;
}

// Each tool runs only when the one before it succeeded, and `ops` stays at -1 unless the last step
// is reached. The optimiser unrolls between two -O passes, so the work of unrolled turns is
// counted turn by turn and after simplification.
double CountThroughTools(const std::string& text, std::string& error) {
    char folder[] = "/tmp/quarn_cost_XXXXXX";
    // mkdtemp writes the final name over the X's, so `folder` has to be a writable array and not a
    // string literal.
    if (!mkdtemp(folder)) {
        error = "cannot make a temporary folder for the static count";
        return -1.0;
    }
    const std::string dir = folder;
    const std::string frag = dir + "/program.frag", spv = dir + "/program.spv", opt = dir + "/opt.spv",
                      dis = dir + "/opt.spvasm", log = dir + "/log.txt";
    double ops = -1.0;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the compiler opens it.
    std::ofstream(frag, std::ios::binary) << MarkLoopsForUnrolling(text);
    std::string detail;
    if (!Run("glslangValidator -V -R --auto-map-bindings --auto-map-locations -S frag -o '" + spv + "' '" + frag + "'",
             log)) {
        ReadWhole(log, detail);
        // Cuts the message at the first line break from character 200 on, which keeps several
        // short lines; without such a break all of it is kept.
        error = "glslangValidator refused a program: " + detail.substr(0, detail.find('\n', 200));
    } else if (!Run("spirv-opt -O --loop-unroll -O '" + spv + "' -o '" + opt + "'", log)) {
        ReadWhole(log, detail);
        error = "spirv-opt failed: " + detail.substr(0, detail.find('\n'));
    } else if (!Run("spirv-dis '" + opt + "' -o '" + dis + "'", log) || !ReadWhole(dis, detail)) {
        error = "spirv-dis failed";
    } else {
        ops = CountSpirvOperations(detail);
    }
    // Reached on success and failure alike. Files a failed chain never wrote make remove fail,
    // which is ignored; rmdir needs the folder empty, so a new temporary file must be added to
    // this list.
    for (const std::string& f : {frag, spv, opt, dis, log}) std::remove(f.c_str());
    rmdir(folder);
    return ops;
}
#else
double CountThroughTools(const std::string&, std::string& error) {
    error = "the static count runs on the Linux host only";
    return -1.0;
}
#endif

}  // namespace

// `out` is written only on success. The text is cut after #version, which must stay first, and
// only the rest is rewritten.
bool RewriteForReadCounting(const std::string& source, ReadCountingText& out) {
    const size_t body = AfterVersionLine(source);
    if (body == std::string::npos) return false;
    std::vector<std::string> samplers;
    std::string rewritten;
    ReadRewriter rewriter(source, samplers);
    if (!rewriter.Copy(body, source.size(), rewritten)) return false;
    // Searched in the rewritten text, since the added calls have shifted the offsets of the
    // source.
    const size_t declarations = AfterExtensionLines(rewritten, 0);
    std::string counters;
    for (size_t i = 0; i < samplers.size(); ++i) {
        // The counters share one buffer at binding 0, 4 bytes each, so the third sampler's counter
        // sits at offset 8. The caller can pair each value with the name at the same position in
        // `samplers`.
        counters += "layout(binding = 0, offset = " + std::to_string(4 * i) + ") uniform atomic_uint quarnReads" +
                    std::to_string(i) + ";\n";
    }
    // The new directive goes straight after #version and the counters after the shader's last
    // #extension line, which keeps directives ahead of declarations.
    out.text = source.substr(0, body) + "#extension GL_ARB_shader_atomic_counters : require\n" +
               rewritten.substr(0, declarations) + counters + rewritten.substr(declarations);
    out.samplers = std::move(samplers);
    return true;
}

std::string MarkLoopsForUnrolling(const std::string& source) {
    const size_t body = AfterVersionLine(source);
    if (body == std::string::npos) return source;
    // Static, so the pattern is compiled once. The word boundary keeps names that merely end in
    // "for" out, and "for (" becomes "[[unroll]] for (".
    static const std::regex loop(R"(\bfor\s*\()");
    return source.substr(0, body) + "#extension GL_EXT_control_flow_attributes : enable\n" +
           std::regex_replace(source.substr(body), loop, "[[unroll]] $&");
}

// Types are gathered while reading and weights added afterwards, so each instruction is judged
// with complete tables. A vec4 multiply, a vec3 dot and a conditional branch give 4 + 3 + 1 = 8.
// An instruction counts once per appearance in the text, so a loop that was not unrolled counts as
// a single turn.
double CountSpirvOperations(const std::string& disassembly) {
    SpirvTypes types;
    std::vector<SpirvLine> lines;
    std::istringstream in(disassembly);
    std::string line;
    while (std::getline(in, line)) {
        // Drops the disassembler's header and trailing remarks, which start with ';'.
        const size_t comment = line.find(';');
        if (comment != std::string::npos) line.erase(comment);
        SpirvLine parsed = ParseLine(line);
        if (parsed.op.empty()) continue;
        NoteType(parsed, types);
        lines.push_back(std::move(parsed));
    }
    double ops = 0.0;
    for (const SpirvLine& l : lines) ops += Operation(l, types);
    return ops;
}

// Returns -1 with the reason in `error` on failure; on success `error` is emptied. The lock is
// held while the tools run, so another caller waits, even one with a different text, and the same
// text is never compiled twice.
double StaticOperations(const std::string& fragmentText, std::string& error) {
    static std::mutex mutex;
    static std::map<std::string, std::pair<double, std::string>> cache;
    std::lock_guard<std::mutex> lock(mutex);
    auto found = cache.find(fragmentText);
    if (found == cache.end()) {
        std::string why;
        const double ops = CountThroughTools(fragmentText, why);
        // A failure is stored like a result, so a refused shader gives the same message again
        // without starting the tools.
        found = cache.emplace(fragmentText, std::make_pair(ops, why)).first;
    }
    error = found->second.second;
    return found->second.first;
}

}  // namespace host
