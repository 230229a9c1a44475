// The state of one debris piece, shared by every debris program: piece i is texel (i, 0) of the
// four 96 x 1 stage textures,
//   s0 (pos, vel)   s1 (life, grav, ang, spin)   s2 (size, sd, spawned, lifeS)   s3 (z, vz, tilt, tspd)
// Positions are uv (y up), velocities uv/s, sizes in frame heights, z in frame heights towards the
// camera, angles in radians; sd is the piece's random phase, spawned 1 on the frame of its birth,
// lifeS the factor of its material's life.
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;

struct PieceState {
    vec2 pos, vel;
    float life, grav, ang, spin;
    float size, sd, spawned, lifeS;
    float z, vz, tilt, tspd;
};

// Every piece starts from this: the stage readers fill it in parts through inout, and a compiler sees a struct
// passed in before any field was set.
PieceState noPiece()
{
    return PieceState(vec2(0.0), vec2(0.0), 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
}

// One stage texel each, so a pass that stops at a dead piece fetches no more than it needs.
void readPieceS0(int i, inout PieceState p)
{
    vec4 s = texelFetch(s0Tex, ivec2(i, 0), 0);
    p.pos = s.xy;
    p.vel = s.zw;
}
void readPieceS1(int i, inout PieceState p)
{
    vec4 s = texelFetch(s1Tex, ivec2(i, 0), 0);
    p.life = s.x;
    p.grav = s.y;
    p.ang = s.z;
    p.spin = s.w;
}
void readPieceS2(int i, inout PieceState p)
{
    vec4 s = texelFetch(s2Tex, ivec2(i, 0), 0);
    p.size = s.x;
    p.sd = s.y;
    p.spawned = s.z;
    p.lifeS = s.w;
}
void readPieceS3(int i, inout PieceState p)
{
    vec4 s = texelFetch(s3Tex, ivec2(i, 0), 0);
    p.z = s.x;
    p.vz = s.y;
    p.tilt = s.z;
    p.tspd = s.w;
}

PieceState readPiece(int i)
{
    PieceState p = noPiece();
    readPieceS0(i, p);
    readPieceS1(i, p);
    readPieceS2(i, p);
    readPieceS3(i, p);
    return p;
}

// The texel of `stage` (0 .. 3, as a float) that stores p.
vec4 pieceTexel(PieceState p, float stage)
{
    if (stage < 0.5) return vec4(p.pos, p.vel);
    if (stage < 1.5) return vec4(p.life, p.grav, p.ang, p.spin);
    if (stage < 2.5) return vec4(p.size, p.sd, p.spawned, p.lifeS);
    return vec4(p.z, p.vz, p.tilt, p.tspd);
}

// Hash of a 2D point to [0, 1).
float h21(vec2 p)
{
    p = fract(p * vec2(123.34, 456.21));
    p += dot(p, p + 45.32);
    return fract(p.x * p.y);
}
