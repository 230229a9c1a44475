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

}  // namespace host
