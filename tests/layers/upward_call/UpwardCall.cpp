// A layer over the GL toolkit that calls into the framework through a declaration of its own, with no
// include at all. It compiles; linked alone against the layers below it, the call is an undefined symbol.
namespace quarn {
int RenderSideFor(int side, float scale);
}

int ProbeRenderSide() {
    return quarn::RenderSideFor(100, 0.5f);
}
