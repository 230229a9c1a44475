
// Framework entry of the main program: runs the effect (fxMainQuarn) at a coordinate displaced by the body's
// inertial spring, then applies Studio 3D, the motion reveal and the brand overlay to its output.

uniform sampler2D inertiaShift; // the spring displacement as two channels, for the inline taps
void main()
{
    vec2 uv0 = i_uv / maxUV;
    fxSetUV(i_uv); // fxUV0 stays undisplaced for screen-fixed overlays

#if FX_GENERIC_INERTIA
    if (Inertia > 0.0) {
        vec2 Dm = vec2(0.0);
        // A variant of the program keeps only the path its frames take (the other branch would still
        // cost every pixel on a software rasteriser).
        if (fxInertiaPre > 0.5) {
#ifndef FX_NO_INERTIA_PREFILTERED
            // Big outputs: the low-pass was made once per frame at field resolution.
            Dm = texture(inertiaField, clamp(uv0, 0.0, 1.0)).rg;
#endif
        } else {
#ifndef FX_NO_INERTIA_INLINE
            // Golden-angle spiral of 9 taps, the centre weighted twice, over the spring displacement (rg of
            // inertiaShift, a copy of the physics field's ba). Its sampler clamps to the edge, which reads what a
            // coordinate clamped to the picture reads.
            Dm = texture(inertiaShift, uv0).rg * 2.0;
            for (int k = 1; k < 9; k++) {
                float an = 2.39996 * float(k);
                float rr = 0.04 * sqrt(float(k) / 8.0);
                vec2 o = vec2(cos(an) * rr * resolution.y / resolution.x, sin(an) * rr);
                Dm += texture(inertiaShift, uv0 + o).rg;
            }
            Dm /= 10.0;
#endif
        }
        float dl = length(Dm);
        if (dl > 0.02)
            Dm *= 0.02 / dl;
        // Tiny displacements vanish so the picture does not jitter on a body at rest.
        Dm *= smoothstep(0.0015, 0.005, dl);
        fxUV = i_uv - Dm * Inertia * maxUV;
    }
#endif

    fxMainQuarn();

#if FX_MAKE_3D
    if (Studio_3D > 0.001)
        fragColor = make3DPM(fragColor, uv0, Studio_3D * 0.9, Studio_3D * 0.6, Studio_3D * 0.7);
#endif

#if FX_MOTION_REVEAL
    if (Motion_Mode > 0.5 && Motion > 0.001) {
        // The reveal field has the layout of the allocated input texture, hence i_uv rather than uv0.
        float mv = smoothstep(0.02, 0.5, texture(revealField, i_uv).r);
        fragColor = mix(srcPM(uv0), fragColor, mix(1.0, mv, Motion));
    }
#endif

#if FX_BRAND
    fragColor = brandScreen(fragColor, uv0);
#endif

    // The relighting's rim can exceed 1, its saturation push can leave a channel just below 0, and a Motion value
    // beyond its range extrapolates the reveal mix: whatever the steps above did, the host gets a valid
    // premultiplied colour (alpha in 0..1, each channel in 0..alpha) and never a NaN.
    fragColor = safePM(fragColor);
}
