#version 410 core
// One step of the 96 debris pieces, one texel per piece (debris_piece.glsl). The four stage
// passes run this same computation on the same front buffers; `stage` only picks which quarter of
// the new state is stored.
uniform sampler2D fxTex;      // this frame's effect picture (premultiplied)
uniform sampler2D physTex;    // rg body velocity
uniform sampler2D fieldTex;   // r mask, g small blur, b large blur
uniform sampler2D motionTex;  // r motion history
uniform float useMotion;
uniform float dt;
uniform float amount;
uniform float inertia;
uniform float seed;
uniform float stage;
uniform float aspect;
uniform float mG, mTau, mInherit, mPop, mSpin, mLife, mSizeMin, mSizeMax, mSpawn, mDrip, mTurb, mSizeBy;
uniform float mRest, mFric, mCollide, mFloor;

in vec2 uv;
out vec4 fragColor;

// Large-blur gradient by central differences, in uv.
vec2 outlineGradient(vec2 p)
{
    const float e = 0.004;
    return vec2(texture(fieldTex, p + vec2(e, 0.0)).b - texture(fieldTex, p - vec2(e, 0.0)).b,
                texture(fieldTex, p + vec2(0.0, e)).b - texture(fieldTex, p - vec2(0.0, e)).b);
}

// Bounce off the moving body and push out of it, for pieces at the body's depth.
void collideWithBody(inout PieceState P)
{
    vec4 Fc = texture(fieldTex, P.pos);
    if (Fc.r <= 0.5) return;
    vec2 gn = outlineGradient(P.pos);
    vec2 gP = vec2(gn.x / aspect, gn.y);
    float gl = length(gP);
    if (gl <= 0.000001) return;
    vec2 n = -gP / gl;
    vec2 vP = vec2(P.vel.x * aspect, P.vel.y);
    vec2 bP = texture(physTex, P.pos).rg * 1.6;
    bP.x *= aspect;
    vec2 vr = vP - bP;
    float vn = dot(vr, n);
    if (vn < 0.0) {
        vec2 vt = vr - vn * n;
        float r = mRest * mCollide;
        float fr = mFric * mCollide;
        vr = -r * vn * n + vt * (1.0 - fr);
        P.spin += (vt.x * n.y - vt.y * n.x) * 40.0 * fr;
        P.tspd += abs(vn) * 6.0 * fr;
        vP = bP + vr;
        P.vel = vec2(vP.x / aspect, vP.y);
    }
    float pen = max((Fc.g - 0.5) * 0.03, 0.0) + 0.004;
    P.pos += vec2(n.x / aspect, n.y) * pen * mCollide;
}

void floorAndWalls(inout PieceState P)
{
    if (mFloor > 0.5 && mCollide > 0.0 && P.grav > 0.05) {
        float fy = 0.03 + P.size * 0.5;
        if (P.pos.y < fy) {
            P.pos.y = fy;
            if (P.vel.y < 0.0) {
                P.vel.y = -P.vel.y * mRest;
                if (P.vel.y < 0.06) P.vel.y = 0.0;
                P.vel.x *= 1.0 - mFric * 0.7;
                P.spin *= 0.4;
                P.tspd *= 0.3;
            }
            P.vel.x *= exp(-dt * 6.0 * mFric);
            P.tilt = mix(P.tilt, floor(P.tilt / 3.14159 + 0.5) * 3.14159, 0.25);
        }
    }
    if (mCollide > 0.0) {
        if (P.pos.x < 0.0 && P.vel.x < 0.0) {
            P.pos.x = 0.0;
            P.vel.x = -P.vel.x * mRest;
        }
        if (P.pos.x > 1.0 && P.vel.x > 0.0) {
            P.pos.x = 1.0;
            P.vel.x = -P.vel.x * mRest;
        }
    }
}

void advance(inout PieceState P, float fi)
{
    float sizeMid = 0.5 * (mSizeMin + mSizeMax);
    // The floor on tau only keeps a material with no drag finite.
    float tau = max(mTau * clamp(P.size / max(sizeMid, 0.0001), 0.35, 2.8), 0.0001);
    float k = exp(-dt / tau);
    // Exact step of linear drag towards the terminal velocity.
    vec2 gv = vec2(0.0, -P.grav * tau);
    vec2 vOld = P.vel;
    P.vel = gv + (vOld - gv) * k;
    P.vel += vec2(h21(vec2(fi, seed)) - 0.5, h21(vec2(seed, fi + 5.0)) - 0.5) * mTurb * vec2(1.0 / aspect, 1.0) *
             sqrt(dt) * 4.0;
    P.pos += gv * dt + (vOld - gv) * tau * (1.0 - k);

    float age = (1.0 - P.life) * mLife;
    if (mCollide > 0.0 && age > 0.08 && abs(P.z) < 0.28) collideWithBody(P);
    floorAndWalls(P);

    P.vz *= k;
    P.z = clamp(P.z + P.vz * dt, -1.1, 3.0);
    P.ang += P.spin * dt;
    P.spin *= exp(-dt / 1.5);
    P.tilt += P.tspd * dt;
    P.tspd *= exp(-dt / 2.0);

    float L = P.lifeS > 0.1 ? P.lifeS : 1.0;
    P.life -= dt / max(mLife * L, 0.0001);
    if (P.pos.x < -0.2 || P.pos.x > 1.2 || P.pos.y < -0.2 || P.pos.y > 1.35) P.life = 0.0;
}

// Tests candidate point c for a birth; on success fills the newborn's state.
bool tryBirth(inout PieceState P, vec2 c, float fi)
{
    vec2 bv = texture(physTex, c).rg * 1.6;
    float spd = length(bv * vec2(aspect, 1.0));
    float edge = 1.0 - abs(texture(fieldTex, c).b - 0.5) * 2.0;
    float mot = useMotion > 0.5 ? texture(motionTex, c).r : 1.0;
    if (edge < 0.35 || mot < 0.3 || texture(fxTex, c).a < 0.6) return false;
    vec2 gn = outlineGradient(c);
    float gl = length(gn);
    vec2 nout = gl > 0.00001 ? -gn / gl : vec2(0.0);
    bool drip = mDrip > 0.0 && nout.y < -0.55 && spd < 0.15;
    if (spd < 0.15 && !drip) return false;
    if (drip && h21(vec2(fi + 3.0, seed * 2.3)) > 0.25) return false;

    vec4 hh = vec4(h21(vec2(fi, seed + 7.0)), h21(vec2(fi + 9.0, seed)), h21(vec2(seed, fi * 3.0)),
                   h21(vec2(seed * 0.7, fi + 11.0)));
    float strong = smoothstep(0.15, 1.2, spd);
    vec2 base = bv * mInherit * inertia;

    P.pos = c;
    P.z = 0.0;
    P.life = 1.0;
    P.ang = 0.0;
    P.tilt = 0.0;
    if (drip) {
        P.vel = vec2(0.0, -0.05);
        P.vz = 0.0;
    } else {
        P.vel = base + nout * (mPop * (0.6 + 0.8 * hh.z) * (0.5 + strong)) * vec2(1.0 / aspect, 1.0) * inertia +
                (hh.xy - 0.5) * vec2(0.14 / aspect, 0.14) * (0.5 + strong);
        P.vz = (hh.w - 0.5) * 2.0 * (mPop * 1.8 + 0.15) * (0.4 + strong) * inertia;
    }
    P.grav = (mG >= 0.0 && mG < 0.5) ? 0.02 + 0.12 * hh.x : mG * (0.8 + 0.4 * hh.x);
    P.spin = (hh.y - 0.5) * 2.0 * mSpin * (0.5 + strong);
    P.tspd = (hh.z - 0.5) * 2.0 * (mSpin * 1.2 + 0.4) * (0.4 + strong);

    float sMid = 0.5 * (mSizeMin + mSizeMax);
    float target = mSizeBy >= 0.0 ? mSizeMax : mSizeMin;
    float size = mix(sMid, target, strong * abs(mSizeBy)) * (0.65 + 0.7 * hh.z);
    size *= exp((hh.w - 0.5) * 1.9);
    P.size = clamp(size, mSizeMin * 0.4, mSizeMax * 2.0);
    float massK = clamp(P.size / max(sMid, 0.0001), 0.4, 2.5);
    if (!drip) P.vel = (P.vel - base) / sqrt(massK) + base * (0.7 + 0.6 * fract(hh.y * 5.3));

    P.lifeS = 0.6 + 0.8 * fract(hh.x * 7.31 + hh.w);
    P.sd = hh.x * 97.0;
    P.spawned = 1.0;
    return true;
}

void spawn(inout PieceState P, float fi)
{
    if (h21(vec2(fi, seed)) >= min(amount * 0.6 * mSpawn, 0.95)) return;
    for (int k = 0; k < 24; ++k) {
        float fk = float(k);
        vec2 c = vec2(h21(vec2(fi * 1.37 + fk, seed * 1.1)), h21(vec2(fk * 2.11 + fi, seed * 1.7 + 3.0)));
        if (tryBirth(P, c, fi)) return;
    }
}

// Every value of the piece is a finite number of sane size. NaN fails the comparison on its own; isnan and isinf
// say the same where a compiler keeps them.
bool finite4(vec4 v)
{
    return all(lessThan(abs(v), vec4(1.0e30))) && !any(isnan(v)) && !any(isinf(v));
}

bool finitePiece(PieceState P)
{
    return finite4(vec4(P.pos, P.vel)) && finite4(vec4(P.life, P.grav, P.ang, P.spin)) &&
           finite4(vec4(P.size, P.sd, P.spawned, P.lifeS)) && finite4(vec4(P.z, P.vz, P.tilt, P.tspd));
}

void main()
{
    ivec2 texel = ivec2(int(gl_FragCoord.x), 0);
    float fi = float(texel.x);
    PieceState P = readPiece(texel.x);
    P.spawned = 0.0;  // born on an earlier frame, if at all

    if (P.life > 0.0)
        advance(P, fi);
    else
        spawn(P, fi);
    // A step that is not finite kills the piece: a NaN position is never culled and would stay until the piece is
    // born again, and min, max and clamp of NaN are undefined, so a driver may draw anything from it.
    if (!finitePiece(P)) P = PieceState(vec2(0.0), vec2(0.0), 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    if (P.spawned < 0.5 && P.lifeS <= 0.1) P.lifeS = 1.0;

    P.life = max(P.life, 0.0);
    fragColor = pieceTexel(P, stage);
}
