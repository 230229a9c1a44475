#include "Performer.h"

#include <algorithm>
#include <cmath>

namespace host {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kWalkSpeed = 0.25;   // picture heights per second
constexpr double kSwingRate = 2.0;    // full swings per second while walking
constexpr double kSwingAngle = 0.45;  // radians
constexpr double kEdge = 0.012;       // soft-edge width, picture heights

struct Vec {
    double x, y;
};

Vec operator-(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y};
}
Vec operator+(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y};
}
Vec operator*(Vec a, double s) {
    return {a.x * s, a.y * s};
}
double Dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y;
}
double Length(Vec a) {
    return std::sqrt(Dot(a, a));
}

// Distance from p to a capsule from a to b with the given radius (negative inside).
double Capsule(Vec p, Vec a, Vec b, double radius) {
    Vec pa = p - a, ba = b - a;
    double h = std::clamp(Dot(pa, ba) / std::max(Dot(ba, ba), 1e-12), 0.0, 1.0);
    return Length(pa - ba * h) - radius;
}

Vec Rotated(Vec v, double angle) {
    double c = std::cos(angle), s = std::sin(angle);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

struct Part {
    Vec a, b;
    double radius;
    double colour[3];
};

// Body in picture heights, y down, origin at the body axis on the floor line.
int BuildParts(double swing, Part* parts) {
    const Vec hip{0.0, -0.42}, shoulder{0.0, -0.70}, neck{0.0, -0.74};
    const Vec legDown{0.0, 0.40}, armDown{0.0, 0.30};
    const double skin[3] = {0.86, 0.66, 0.52}, shirt[3] = {0.18, 0.42, 0.78}, trousers[3] = {0.34, 0.42, 0.62};
    int n = 0;
    auto add = [&](Vec a, Vec b, double r, const double* c) {
        parts[n] = {a, b, r, {c[0], c[1], c[2]}};
        ++n;
    };
    add({0.0, -0.82}, {0.0, -0.82}, 0.075, skin);  // head
    add(neck, hip, 0.085, shirt);                  // torso
    add(hip + Vec{-0.04, 0.0}, hip + Vec{-0.04, 0.0} + Rotated(legDown, swing), 0.045, trousers);
    add(hip + Vec{0.04, 0.0}, hip + Vec{0.04, 0.0} + Rotated(legDown, -swing), 0.045, trousers);
    add(shoulder + Vec{-0.10, 0.0}, shoulder + Vec{-0.10, 0.0} + Rotated(armDown, -swing), 0.032, skin);
    add(shoulder + Vec{0.10, 0.0}, shoulder + Vec{0.10, 0.0} + Rotated(armDown, swing), 0.032, skin);
    return n;
}

double Smooth01(double e0, double e1, double x) {
    double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

}  // namespace

bool ParsePerformerMotion(const std::string& name, PerformerMotion& motion) {
    if (name == "still")
        motion = PerformerMotion::Still;
    else if (name == "walk")
        motion = PerformerMotion::Walk;
    else if (name == "startstop")
        motion = PerformerMotion::StartStop;
    else if (name == "jitter")
        motion = PerformerMotion::Jitter;
    else if (name == "dance")
        motion = PerformerMotion::Dance;
    else
        return false;
    return true;
}

PerformerPose PosePerformer(PerformerMotion motion, double seconds, int frame, int width, int height) {
    PerformerPose pose;
    const double aspect = height > 0 ? static_cast<double>(width) / height : 1.0;
    double walked = 0.0;  // seconds spent walking so far
    switch (motion) {
        case PerformerMotion::Still:
            break;
        case PerformerMotion::Walk:
            walked = seconds;
            break;
        case PerformerMotion::StartStop: {
            double cycles = std::floor(seconds / 2.0);
            walked = cycles + std::min(seconds - 2.0 * cycles, 1.0);
            break;
        }
        case PerformerMotion::Jitter:
            pose.shiftX = (frame & 1) ? 1 : 0;
            break;
        case PerformerMotion::Dance:
            break;
    }
    if (walked > 0.0) {
        // Walks out on the right and comes back in on the left; the span includes the body's width.
        double span = 1.0 + 0.4 / aspect;
        double x = std::fmod(0.5 + kWalkSpeed * walked / aspect + 0.2 / aspect, span) - 0.2 / aspect;
        pose.centreX = x;
        bool moving = motion == PerformerMotion::Walk || std::fmod(seconds, 2.0) < 1.0;
        pose.swing = moving ? kSwingAngle * std::sin(2.0 * kPi * kSwingRate * walked) : 0.0;
    }
    return pose;
}

Image RenderPerformer(int width, int height, const PerformerPose& pose) {
    Image image(width, height);
    if (width <= 0 || height <= 0) return image;
    Part parts[8];
    const int count = BuildParts(pose.swing, parts);
    const double scale = 1.0 / height;  // pixels to picture heights
    const double floorY = 0.95;         // feet stand a little above the bottom edge
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Vec p{(x - pose.shiftX + 0.5) * scale - pose.centreX * width * scale,
                  (y - pose.shiftY + 0.5) * scale - floorY};
            double best = 1e9;
            const Part* nearest = &parts[0];
            for (int i = 0; i < count; ++i) {
                double d = Capsule(p, parts[i].a, parts[i].b, parts[i].radius);
                if (d < best) {
                    best = d;
                    nearest = &parts[i];
                }
            }
            double alpha = 1.0 - Smooth01(-kEdge * 0.5, kEdge * 0.5, best);
            if (alpha <= 0.0) continue;
            // Light from above: brighter towards the head, so the figure spans several brightness levels.
            double shade = 0.55 + 0.45 * std::clamp(-p.y / 0.9, 0.0, 1.0);
            uint8_t* out = image.Pixel(x, y);
            for (int c = 0; c < 3; ++c) {
                out[c] = static_cast<uint8_t>(std::lround(std::clamp(nearest->colour[c] * shade, 0.0, 1.0) * 255.0));
            }
            out[3] = static_cast<uint8_t>(std::lround(alpha * 255.0));
        }
    }
    return image;
}

// The stage figure.

namespace {

struct V3 {
    double x, y, z;
};

V3 operator+(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 operator*(V3 a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}

constexpr double kFigureScale = 1.0;       // raised hands reach just under the top edge
constexpr double kStageFloor = 0.975;      // floor line, 0..1 of the height from the top
constexpr double kStageEdge = 0.008;       // soft-edge width, picture heights
constexpr double kPathReach = 0.32;        // a walk goes this far either side of the middle, picture heights
constexpr double kPathPeriod = 8.0;        // seconds for one way there and back
constexpr double kStridesPerSecond = 1.0;  // one step of each foot
constexpr double kBeatsPerSecond = 2.0;
constexpr double kDanceBeats = 8.0;

// One limb's angles in radians: `out` away from the body in the frontal plane, `forward` towards the facing
// direction; the second segment (forearm, shin) adds `bendOut` and `bendForward`.
struct Limb {
    double out = 0.0, forward = 0.0, bendOut = 0.0, bendForward = 0.0;
};

struct Moves {
    double turn = 0.0;    // about the vertical axis; 0 faces the viewer, positive turns towards +x
    double sway = 0.0;    // hips sideways, picture heights
    Limb arm[2], leg[2];  // [0] on the -x side when facing the viewer
};

// Unit direction: straight down, swung `out` to `side` and then `forward`.
V3 LimbDirection(double side, double out, double forward) {
    return {side * std::sin(out) * std::cos(forward), std::cos(out) * std::cos(forward), std::sin(forward)};
}

// 1 between beats a and b of the loop, easing in and out over a fifth of a second.
double Window(double beat, double a, double b) {
    return Smooth01(a - 0.2, a + 0.2, beat) * (1.0 - Smooth01(b - 0.2, b + 0.2, beat));
}

Moves Rest() {
    Moves m;
    for (int s = 0; s < 2; ++s) {
        m.arm[s] = {0.18, 0.05, 0.0, 0.25};
        m.leg[s] = {0.06, 0.0, 0.0, 0.0};
    }
    return m;
}

// `pace` is the walking speed as a share of the fastest, signed by direction; `phase` the stride's angle.
Moves Walking(double pace, double phase) {
    Moves m = Rest();
    const double stride = 0.5 * std::min(1.0, 1.6 * std::abs(pace));
    m.turn = std::clamp(1.6 * pace, -1.0, 1.0);  // radians, towards the way it walks
    for (int s = 0; s < 2; ++s) {
        const double swing = std::sin(phase + kPi * s);
        m.leg[s].forward = stride * swing;
        m.leg[s].bendForward = -stride * 1.2 * std::max(0.0, std::cos(phase + kPi * s));
        m.arm[s].forward = -stride * 0.9 * swing;
        m.arm[s].bendForward = 0.25 + stride * 0.5;
    }
    return m;
}

// Eight beats: one arm up and pumping, then the other, both up in a V for a full turn, then both out waving; the
// knees bounce on every beat and the hips sway a side a beat.
Moves Dancing(double seconds) {
    Moves m = Rest();
    const double beat = seconds * kBeatsPerSecond;
    const double u = std::fmod(beat, kDanceBeats);
    const double pump = std::sin(2.0 * kPi * beat);
    const double up[2] = {Window(u, 2.5, 4.5), Window(u, 0.5, 2.5)};
    const double both = Window(u, 4.5, 6.5), wave = Window(u, 6.5, 7.8);
    m.turn = 2.0 * kPi * Smooth01(4.9, 6.1, u);
    m.sway = 0.03 * std::sin(kPi * beat);
    for (int s = 0; s < 2; ++s) {
        m.arm[s].out += 2.1 * up[s] + 0.2 * up[s] * pump + 2.1 * both + 1.4 * wave;
        m.arm[s].bendOut = 0.3 * up[s] + 0.2 * both + 0.7 * wave * std::sin(2.0 * kPi * beat + kPi * s);
        m.arm[s].bendForward *= 1.0 - std::max({up[s], both, wave});
        m.leg[s].out = 0.1;
        const double bend = 0.25 + 0.2 * (0.5 - 0.5 * std::cos(2.0 * kPi * beat + kPi * s));
        m.leg[s].forward = bend;
        m.leg[s].bendForward = -2.0 * bend;
    }
    return m;
}

StagePose Skeleton(const Moves& m) {
    StagePose pose;
    auto set = [&](int j, V3 v) {
        pose.joint[j][0] = v.x;
        pose.joint[j][1] = v.y;
        pose.joint[j][2] = v.z;
    };
    V3 joints[StagePose::Count];
    const V3 pelvis{m.sway, -0.44, 0.0};
    joints[StagePose::Belly] = pelvis + V3{0.0, -0.07, 0.0};
    joints[StagePose::Chest] = pelvis + V3{-0.3 * m.sway, -0.19, 0.0};
    joints[StagePose::Neck] = pelvis + V3{-0.5 * m.sway, -0.27, 0.0};
    joints[StagePose::Head] = pelvis + V3{-0.5 * m.sway, -0.355, 0.01};
    joints[StagePose::Hair] = joints[StagePose::Head] + V3{0.0, -0.02, -0.016};
    const int shoulder[2] = {StagePose::ShoulderL, StagePose::ShoulderR},
              elbow[2] = {StagePose::ElbowL, StagePose::ElbowR}, wrist[2] = {StagePose::WristL, StagePose::WristR},
              hand[2] = {StagePose::HandL, StagePose::HandR}, hip[2] = {StagePose::HipL, StagePose::HipR},
              knee[2] = {StagePose::KneeL, StagePose::KneeR}, ankle[2] = {StagePose::AnkleL, StagePose::AnkleR},
              toe[2] = {StagePose::ToeL, StagePose::ToeR};
    for (int s = 0; s < 2; ++s) {
        const double side = s == 0 ? -1.0 : 1.0;
        const Limb& a = m.arm[s];
        const Limb& l = m.leg[s];
        joints[shoulder[s]] = joints[StagePose::Neck] + V3{side * 0.115, 0.035, 0.0};
        joints[elbow[s]] = joints[shoulder[s]] + LimbDirection(side, a.out, a.forward) * 0.17;
        joints[wrist[s]] = joints[elbow[s]] + LimbDirection(side, a.out + a.bendOut, a.forward + a.bendForward) * 0.15;
        joints[hand[s]] = joints[wrist[s]] + LimbDirection(side, a.out + a.bendOut, a.forward + a.bendForward) * 0.04;
        joints[hip[s]] = pelvis + V3{side * 0.062, 0.0, 0.0};
        joints[knee[s]] = joints[hip[s]] + LimbDirection(side, l.out, l.forward) * 0.21;
        joints[ankle[s]] = joints[knee[s]] + LimbDirection(side, l.out + l.bendOut, l.forward + l.bendForward) * 0.2;
    }
    // The lower ankle stands on the floor (a foot's radius above it), so bent knees lower the whole body.
    const double drop = -0.032 - std::max(joints[ankle[0]].y, joints[ankle[1]].y);
    for (V3& j : joints) j.y += drop;
    for (int s = 0; s < 2; ++s) joints[toe[s]] = joints[ankle[s]] + V3{0.0, 0.012, 0.075};
    // Turned about the body axis.
    const double c = std::cos(m.turn), sn = std::sin(m.turn);
    for (int j = 0; j < StagePose::Count; ++j) {
        const V3 v = joints[j];
        set(j, {m.sway + (v.x - m.sway) * c + v.z * sn, v.y, -(v.x - m.sway) * sn + v.z * c});
    }
    return pose;
}

enum Material { Skin, Hair, Shirt, Trousers, Shoes };

// Straight albedo: skin and an off-white shirt light, trousers mid-tone, hair and shoes darker, so that the lit
// body covers the glyph ramp from blank to at-sign.
constexpr double kAlbedo[5][3] = {
    {0.92, 0.74, 0.62}, {0.56, 0.40, 0.27}, {0.86, 0.84, 0.80}, {0.56, 0.63, 0.78}, {0.40, 0.37, 0.35}};
constexpr double kDarkShirt[3] = {0.10, 0.13, 0.24}, kDarkTrousers[3] = {0.07, 0.07, 0.08};

struct Bone {
    int a, b;
    double radius;
    Material material;
};

constexpr Bone kBones[] = {
    {StagePose::Hair, StagePose::Hair, 0.069, Hair},
    {StagePose::Head, StagePose::Head, 0.064, Skin},
    {StagePose::Neck, StagePose::Head, 0.03, Skin},
    {StagePose::Chest, StagePose::Belly, 0.098, Shirt},
    {StagePose::ShoulderL, StagePose::ShoulderR, 0.05, Shirt},
    {StagePose::HipL, StagePose::HipR, 0.07, Trousers},
    {StagePose::ShoulderL, StagePose::ElbowL, 0.042, Shirt},
    {StagePose::ShoulderR, StagePose::ElbowR, 0.042, Shirt},
    {StagePose::ElbowL, StagePose::WristL, 0.032, Skin},
    {StagePose::ElbowR, StagePose::WristR, 0.032, Skin},
    {StagePose::WristL, StagePose::HandL, 0.034, Skin},
    {StagePose::WristR, StagePose::HandR, 0.034, Skin},
    {StagePose::HipL, StagePose::KneeL, 0.058, Trousers},
    {StagePose::HipR, StagePose::KneeR, 0.058, Trousers},
    {StagePose::KneeL, StagePose::AnkleL, 0.046, Trousers},
    {StagePose::KneeR, StagePose::AnkleR, 0.046, Trousers},
    {StagePose::AnkleL, StagePose::ToeL, 0.032, Shoes},
    {StagePose::AnkleR, StagePose::ToeR, 0.032, Shoes},
};

// A key light from the upper left front, a weaker fill from the right and a back light that rims the top and
// right edges; y is down.
const V3 kKey{-0.54, -0.64, 0.54};
const V3 kFill{0.70, -0.10, 0.70};

double Luma(V3 n, double y) {
    const double key = std::clamp((n.x * kKey.x + n.y * kKey.y + n.z * kKey.z + 0.5) / 1.5, 0.0, 1.0);
    const double fill = std::max(0.0, n.x * kFill.x + n.y * kFill.y + n.z * kFill.z);
    const double spot = 0.85 + 0.15 * std::clamp(-y / 0.75, 0.0, 1.0);  // the stage light falls off to the feet
    return spot * (0.14 + 0.85 * key + 0.3 * fill);
}

double Rim(V3 n) {
    const double edge = 1.0 - n.z;
    return 0.45 * edge * edge * std::clamp(0.3 + 0.5 * n.x - 0.7 * n.y, 0.0, 1.0);
}

// From the nearest point of the bone's axis to p, and the fraction along the axis of that point.
Vec Offset(Vec p, Vec a, Vec b, double* along = nullptr) {
    const Vec ba = b - a, pa = p - a;
    const double h = std::clamp(Dot(pa, ba) / std::max(Dot(ba, ba), 1e-12), 0.0, 1.0);
    if (along) *along = h;
    return pa - ba * h;
}

// The bone seen as a round tube: its surface normal over p (towards the viewer at the axis, sideways at the rim).
V3 Normal(Vec p, Vec a, Vec b, double radius) {
    const Vec off = Offset(p, a, b);
    const double d = Length(off), inside = std::min(d / radius, 1.0), unit = inside / std::max(d, 1e-12);
    return {off.x * unit, off.y * unit, std::sqrt(1.0 - inside * inside)};
}

// Depth of the tube's front surface over p.
double Depth(Vec p, Vec a, Vec b, double za, double zb, double radius) {
    double h = 0.0;
    const double d = Length(Offset(p, a, b, &h)), inside = std::min(d / radius, 1.0);
    return za + (zb - za) * h + radius * std::sqrt(1.0 - inside * inside);
}

}  // namespace

StagePose PoseStageFigure(PerformerMotion motion, double seconds, int frame, int width, int height) {
    const double aspect = height > 0 ? static_cast<double>(width) / height : 1.0;
    const double reach = std::min(kPathReach, 0.5 * aspect - 0.22);  // the arms stay inside narrow frames
    double walked = 0.0;
    Moves moves = Rest();
    switch (motion) {
        case PerformerMotion::Still:
        case PerformerMotion::Jitter:
            break;
        case PerformerMotion::Walk:
            walked = seconds;
            break;
        case PerformerMotion::StartStop: {
            const double cycles = std::floor(seconds / 2.0);
            walked = cycles + std::min(seconds - 2.0 * cycles, 1.0);
            break;
        }
        case PerformerMotion::Dance:
            moves = Dancing(seconds);
            break;
    }
    double offset = 0.0;  // picture heights from the middle
    if (walked > 0.0) {
        const double w = 2.0 * kPi / kPathPeriod;
        offset = std::max(reach, 0.0) * std::sin(w * walked);
        const bool moving = motion == PerformerMotion::Walk || std::fmod(seconds, 2.0) < 1.0;
        if (moving) moves = Walking(std::cos(w * walked), 2.0 * kPi * kStridesPerSecond * walked);
    }
    StagePose pose = Skeleton(moves);
    pose.centreX = 0.5 + offset / aspect;
    pose.shiftX = motion == PerformerMotion::Jitter && (frame & 1) ? 1 : 0;
    return pose;
}

namespace {

constexpr int kBoneCount = sizeof(kBones) / sizeof(kBones[0]);

// The bones projected straight onto the picture (a swept sphere projects to a 2-D capsule), in the skeleton's
// units, with the box outside which a bone neither covers a point nor reaches it with its soft edge.
struct Projected {
    Vec a[kBoneCount], b[kBoneCount];
    double za[kBoneCount], zb[kBoneCount];
    double left[kBoneCount], right[kBoneCount], top[kBoneCount], bottom[kBoneCount];
};

Projected Project(const StagePose& pose) {
    Projected pr;
    for (int i = 0; i < kBoneCount; ++i) {
        const double* p = pose.joint[kBones[i].a];
        const double* q = pose.joint[kBones[i].b];
        pr.a[i] = {p[0], p[1]};
        pr.b[i] = {q[0], q[1]};
        pr.za[i] = p[2];
        pr.zb[i] = q[2];
        const double reach = kBones[i].radius + kStageEdge;
        pr.left[i] = std::min(p[0], q[0]) - reach;
        pr.right[i] = std::max(p[0], q[0]) + reach;
        pr.top[i] = std::min(p[1], q[1]) - reach;
        pr.bottom[i] = std::max(p[1], q[1]) + reach;
    }
    return pr;
}

// One pixel at p from the bones listed in `near` (those whose rows p is on): inside the body the bone nearest
// to the viewer shows, in the soft edge outside it the nearest bone. Leaves the pixel transparent black off the
// body.
void Shade(const Projected& pr, const int* near, int count, Vec p, Clothes clothes, uint8_t* out) {
    double nearest = 1e9, front = -1e9;
    int closest = -1, shown = -1;
    for (int k = 0; k < count; ++k) {
        const int i = near[k];
        if (p.x < pr.left[i] || p.x > pr.right[i]) continue;
        const double d = Length(Offset(p, pr.a[i], pr.b[i])) - kBones[i].radius;
        if (d < nearest) {
            nearest = d;
            closest = i;
        }
        if (d < 0.0) {
            const double z = Depth(p, pr.a[i], pr.b[i], pr.za[i], pr.zb[i], kBones[i].radius);
            if (z > front) {
                front = z;
                shown = i;
            }
        }
    }
    if (closest < 0) return;
    const double alpha = 1.0 - Smooth01(-kStageEdge * 0.5, kStageEdge * 0.5, nearest);
    const long coverage = std::lround(alpha * 255.0);
    if (coverage == 0) return;  // a clean transparent black, not a colour under alpha 0
    if (shown < 0) shown = closest;
    const V3 normal = Normal(p, pr.a[shown], pr.b[shown], kBones[shown].radius);
    const double light = Luma(normal, p.y), rim = Rim(normal);
    const Material material = kBones[shown].material;
    const double* albedo = kAlbedo[material];
    if (clothes == Clothes::Dark && material == Shirt) albedo = kDarkShirt;
    if (clothes == Clothes::Dark && material == Trousers) albedo = kDarkTrousers;
    for (int c = 0; c < 3; ++c) {
        out[c] = static_cast<uint8_t>(std::lround(std::clamp(albedo[c] * light + rim, 0.0, 1.0) * 255.0));
    }
    out[3] = static_cast<uint8_t>(coverage);
}

}  // namespace

// Made for every frame of the live view on its input thread, so each row only looks at the bones that reach it.
Image RenderStageFigure(int width, int height, const StagePose& pose, Clothes clothes) {
    Image image(width, height);
    if (width <= 0 || height <= 0) return image;
    const double pixel = 1.0 / (kFigureScale * height);  // one pixel in the skeleton's units
    const double originX = pose.centreX * width + pose.shiftX;
    const double originY = kStageFloor * height;
    const Projected pr = Project(pose);
    for (int y = 0; y < height; ++y) {
        const double py = (y + 0.5 - originY) * pixel;
        int near[kBoneCount], count = 0;
        double left = 1e9, right = -1e9;
        for (int i = 0; i < kBoneCount; ++i) {
            if (py < pr.top[i] || py > pr.bottom[i]) continue;
            near[count++] = i;
            left = std::min(left, pr.left[i]);
            right = std::max(right, pr.right[i]);
        }
        if (count == 0) continue;
        const int x0 = std::clamp(static_cast<int>(std::floor(originX + left / pixel - 0.5)), 0, width);
        const int x1 = std::clamp(static_cast<int>(std::ceil(originX + right / pixel + 0.5)), 0, width);
        for (int x = x0; x < x1; ++x) {
            Shade(pr, near, count, {(x + 0.5 - originX) * pixel, py}, clothes, image.Pixel(x, y));
        }
    }
    return image;
}

}  // namespace host
