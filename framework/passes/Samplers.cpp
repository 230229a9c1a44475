/*
 * Defines the sampler name tables, each holding the one string by which a linked program's sampler
 * is looked up, so the text has to match the identifier in the shader exactly. The header's extern
 * declarations give these const objects external linkage; without that include they would be local
 * here and their users would fail to link.
 */
#include "framework/passes/Samplers.h"

namespace quarn::samplers {

const ffgl::UniformTable inputTexture{"inputTexture"};
const ffgl::UniformTable maskField{"maskField"};
const ffgl::UniformTable motionField{"motionField"};
const ffgl::UniformTable physField{"physField"};
const ffgl::UniformTable inertiaField{"inertiaField"};
const ffgl::UniformTable revealField{"revealField"};
const ffgl::UniformTable studioNoise{"studioNoise"};
const ffgl::UniformTable inertiaShift{"inertiaShift"};
const ffgl::UniformTable cellData{"cellData"};
const ffgl::UniformTable stateTex{"stateTex"};
const ffgl::UniformTable preTex{"preTex"};
// Each echo sampler has its own table, while the units run on from kFirstEchoUnit: echoTex2
// belongs on 9 + 2 = 11.
const ffgl::UniformTable echoTex0{"echoTex0"};
const ffgl::UniformTable echoTex1{"echoTex1"};
const ffgl::UniformTable echoTex2{"echoTex2"};
const ffgl::UniformTable echoTex3{"echoTex3"};
const ffgl::UniformTable src{"src"};
const ffgl::UniformTable curTex{"curTex"};
const ffgl::UniformTable prevTex{"prevTex"};
const ffgl::UniformTable histTex{"histTex"};
const ffgl::UniformTable changedTex{"changedTex"};
const ffgl::UniformTable fieldTex{"fieldTex"};
const ffgl::UniformTable physTex{"physTex"};
const ffgl::UniformTable physVTex{"physVTex"};
const ffgl::UniformTable motionTex{"motionTex"};
const ffgl::UniformTable fxTex{"fxTex"};
const ffgl::UniformTable s0Tex{"s0Tex"};
const ffgl::UniformTable s1Tex{"s1Tex"};
const ffgl::UniformTable s2Tex{"s2Tex"};
const ffgl::UniformTable s3Tex{"s3Tex"};
const ffgl::UniformTable prevAtlas{"prevAtlas"};
const ffgl::UniformTable atlasTex{"atlasTex"};
const ffgl::UniformTable tileTex{"tileTex"};
const ffgl::UniformTable reachTex{"reachTex"};

}  // namespace quarn::samplers
