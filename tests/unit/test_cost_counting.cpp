// The counting rules of `quarn_host cost`: the read-counting rewrite of a fragment text, the static count of
// arithmetic (by hand from the rule, on a disassembly and through the real tools), and the throughput model.
#include <gtest/gtest.h>

#include <string>

#include "GpuModel.h"
#include "ShaderCounting.h"

namespace {

using host::CountSpirvOperations;

size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(CostCounting, RewriteCountsEveryReadCallBySamplerAndLeavesTheRestAlone) {
    const std::string source = R"(#version 410 core
#extension GL_ARB_separate_shader_objects : enable
uniform sampler2D src;
uniform sampler2D lut;
in vec2 uv;
out vec4 color;
// texture(src, uv) in a comment is no read
vec4 textureish(vec2 p) { return vec4(p, 0.0, 1.0); }
void main() {
    ivec2 size = textureSize(src, 0);
    vec4 a = texture(src, texelFetch(lut, ivec2(uv * vec2(size)), 0).xy);
    /* textureLod(lut, uv, 0.0) */
    color = a + textureLod ( src, uv, 0.0 ) + textureish(uv);
}
)";
    host::ReadCountingText counted;
    ASSERT_TRUE(host::RewriteForReadCounting(source, counted));
    ASSERT_EQ(counted.samplers, (std::vector<std::string>{"src", "lut"}));
    EXPECT_EQ(Occurrences(counted.text, "atomicCounterIncrement(quarnReads0)"), 2u);  // texture and textureLod
    EXPECT_EQ(Occurrences(counted.text, "atomicCounterIncrement(quarnReads1)"), 1u);  // the nested texelFetch
    EXPECT_NE(counted.text.find("// texture(src, uv) in a comment is no read"), std::string::npos);
    EXPECT_NE(counted.text.find("/* textureLod(lut, uv, 0.0) */"), std::string::npos);
    EXPECT_NE(counted.text.find("textureSize(src, 0)"), std::string::npos);
    // The extension right after #version, the counters after the text's own extension lines.
    EXPECT_EQ(counted.text.find("#version 410 core\n#extension GL_ARB_shader_atomic_counters : require\n"), 0u);
    EXPECT_LT(counted.text.find("GL_ARB_separate_shader_objects"),
              counted.text.find("layout(binding = 0, offset = 4) uniform atomic_uint quarnReads1;"));

    host::ReadCountingText unbalanced;
    EXPECT_FALSE(host::RewriteForReadCounting("#version 410 core\nvoid main() { texture(src, uv; }\n", unbalanced));
    EXPECT_FALSE(host::RewriteForReadCounting("void main() {}\n", unbalanced));
}

TEST(CostCounting, DisassemblyIsCountedByTheRule) {
    // Hand count: vec2 multiply 2; vec3 dot 3; exp2 scalar 4; scalar division 4; vec3 mix 6; length of a vec3
    // 3 + 4; a comparison 1 and its conditional branch 1; loads, stores, shuffles, the read and the
    // constructor 0. Total 28.
    const std::string disassembly = R"(
      %float = OpTypeFloat 32
    %v2float = OpTypeVector %float 2
    %v3float = OpTypeVector %float 3
    %v4float = OpTypeVector %float 4
       %bool = OpTypeBool
       %main = OpFunction %void None %3
          %5 = OpLabel
         %18 = OpLoad %v2float %uv
         %27 = OpFMul %v2float %18 %26
         %28 = OpImageSampleImplicitLod %v4float %14 %27
         %43 = OpVectorShuffle %v3float %28 %28 0 1 2
         %48 = OpDot %float %43 %47
         %65 = OpExtInst %float %1 Exp2 %48
         %66 = OpFDiv %float %65 %48
         %70 = OpExtInst %v3float %1 FMix %43 %47 %47
         %71 = OpExtInst %float %1 Length %70
         %36 = OpFOrdLessThan %bool %71 %float_0_5
               OpSelectionMerge %38 None
               OpBranchConditional %36 %37 %38
         %37 = OpLabel
               OpKill
         %38 = OpLabel
         %82 = OpCompositeConstruct %v4float %66 %66 %66 %66
               OpStore %fragColor %82
               OpReturn
               OpFunctionEnd
)";
    EXPECT_DOUBLE_EQ(CountSpirvOperations(disassembly), 28.0);
}

TEST(CostCounting, TinyShaderThroughTheToolsMatchesAHandCount) {
    // By hand, after the constant loop is unrolled: uv * scale 2; the alpha test 1 and its branch 1; the dot
    // 3; l + 1, l + 2, l + 3 (l + 0 folds away) 3; four exp2 16; three sums (0 + x folds away) 3; rgb * g 3.
    const std::string shader = R"(#version 410 core
uniform sampler2D src;
uniform vec2 scale;
in vec2 uv;
out vec4 fragColor;
void main() {
    vec4 c = texture(src, uv * scale);
    if (c.a < 0.5) discard;
    float l = dot(c.rgb, vec3(0.299, 0.587, 0.114));
    float g = 0.0;
    for (int i = 0; i < 4; ++i) g += exp2(l + float(i));
    fragColor = vec4(c.rgb * g, c.a);
}
)";
    std::string error;
    EXPECT_DOUBLE_EQ(host::StaticOperations(shader, error), 32.0) << error;
}

TEST(CostCounting, PassTimeIsTheLargestTermAtTheEfficiencyPlusTheDraws) {
    host::GpuClass g;
    g.lanes = 100;
    g.clockGHz = 1.0;  // 1e11 lane operations a second
    g.texelsPerClock = 10;
    g.texelRate8 = 0.5;
    g.texelRate16 = 0.25;
    g.pixelsPerClock = 4;
    g.pixelRate8 = 0.5;
    g.pixelRate16 = 0.25;
    g.bandwidthGBs = 10;
    g.drawMicroseconds = 100;
    g.efficiency = 0.5;
    host::PassWork w;
    w.draws = 2;
    w.laneOps = 1e8;    // 1 ms
    w.texels[0] = 1e7;  // 1 ms
    w.texels[1] = 1e7;  // 2 ms at half rate
    w.pixels[2] = 1e6;  // 1 ms at a quarter of 4e9
    w.bytes = 2e7;      // 2 ms at 10 GB/s
    const host::PassTime t = host::ModelPass(w, g);
    EXPECT_NEAR(t.low, 3.0 + 0.2, 1e-9);  // texture 3 ms, two draws 0.2 ms
    EXPECT_NEAR(t.mid, 6.0 + 0.2, 1e-9);
    EXPECT_NEAR(t.high, (1 + 3 + 1 + 2) / 0.5 + 0.2, 1e-9);
    EXPECT_EQ(t.bound, "texture");

    host::PassWork tiny;
    tiny.draws = 1;
    tiny.laneOps = 1e3;
    EXPECT_EQ(host::ModelPass(tiny, g).bound, "draws");
}

TEST(CostCounting, BuiltInClassesHoldTheStatedRates) {
    std::vector<host::GpuClass> classes;
    std::string error;
    ASSERT_TRUE(host::ParseGpuClasses(host::BuiltInGpuClasses(), classes, error)) << error;
    ASSERT_EQ(classes.size(), 2u);
    EXPECT_EQ(classes[0].id, "igpu");
    EXPECT_DOUBLE_EQ(classes[0].lanes * classes[0].clockGHz, 192.0);  // 24 EUs x 8 lanes at 1.0 GHz
    EXPECT_DOUBLE_EQ(classes[0].texelsPerClock * classes[0].clockGHz, 12.0);
    EXPECT_EQ(classes[1].id, "discrete");
    EXPECT_DOUBLE_EQ(classes[1].texelsPerClock * classes[1].clockGHz, 136.0);  // Gtexel/s
    EXPECT_DOUBLE_EQ(classes[1].bandwidthGBs, 150.0);

    EXPECT_FALSE(host::ParseGpuClasses("x name a class\nx lanes many\n", classes, error));
    EXPECT_FALSE(host::ParseGpuClasses("x name a class\nx lanes 4\n", classes, error));  // figures missing
}

}  // namespace
