#version 410 core
// Body physics at field resolution. One step yields two results:
//   the spring state  (sv * warm, mask g, mask a),
//   the physics field (vel, D * warm).
// Output 0 holds the spring state at stage 0 and the physics field at stage 1; output 1 always holds
// the physics field. One draw at stage 0 into two attachments stores both; a target with one
// attachment keeps output 0 only, so two draws at stages 0 and 1 store the same.
// vel is the body velocity in uv/s from Lucas-Kanade flow on the soft mask, spread from the
// neighbours so that limbs move as a whole; D is the displacement of a damped spring (about 1.6 Hz,
// damping ratio 0.35) driven by the body's acceleration.
uniform sampler2D fieldTex;  // mask field: g small blur, a luma
uniform sampler2D physTex;   // rg velocity, ba displacement
uniform sampler2D physVTex;  // rg spring velocity, b and a the mask g and a of the frame that wrote it
uniform vec2 fieldTexel;
uniform float dt;
uniform float warm;
uniform float inertia;
uniform float stage;

in vec2 uv;
layout(location = 0) out vec4 fragColor;
layout(location = 1) out vec4 physOut;

const float kStiffness = 101.0;
const float kDamping = 2.0 * 0.35 * sqrt(kStiffness);
const float kTau = 6.28318530718;

float signalAt(vec2 p)
{
    vec4 f = texture(fieldTex, p);
    return 0.75 * f.g + 0.25 * f.a;
}

float previousSignalAt(vec2 p)
{
    vec4 v = texture(physVTex, p);
    return 0.75 * v.b + 0.25 * v.a;
}

vec2 measuredVelocity(vec2 e, float step, out float trace)
{
    float sxx = 0.0, sxy = 0.0, syy = 0.0, sxt = 0.0, syt = 0.0;
    for (int j = -2; j <= 2; ++j) {
        for (int i = -2; i <= 2; ++i) {
            vec2 q = uv + vec2(float(i), float(j)) * e * 1.5;
            float gx = (signalAt(q + vec2(e.x, 0.0)) - signalAt(q - vec2(e.x, 0.0))) / (2.0 * e.x);
            float gy = (signalAt(q + vec2(0.0, e.y)) - signalAt(q - vec2(0.0, e.y))) / (2.0 * e.y);
            float t = (signalAt(q) - previousSignalAt(q)) / step;
            float w = exp(-float(i * i + j * j) * 0.25);
            sxx += gx * gx * w;
            sxy += gx * gy * w;
            syy += gy * gy * w;
            sxt += gx * t * w;
            syt += gy * t * w;
        }
    }
    trace = sxx + syy;
    float lambda = trace * 0.02 + 0.001;
    float det = (sxx + lambda) * (syy + lambda) - sxy * sxy;
    vec2 vn = -vec2((syy + lambda) * sxt - sxy * syt, (sxx + lambda) * syt - sxy * sxt) / max(det, 0.000001);
    vn = clamp(vn, -4.0, 4.0);
    // Keying and sensor noise must not count as motion.
    return vn * smoothstep(0.03, 0.09, length(vn));
}

vec2 neighbourVelocity(vec2 e)
{
    vec2 sum = vec2(0.0);
    float weight = 0.0;
    for (int k = 0; k < 8; ++k) {
        float a = kTau * float(k) / 8.0;
        vec2 q = uv + vec2(cos(a), sin(a)) * e * 2.5;
        float m = 0.3 + texture(fieldTex, q).g;  // velocities from inside the body count more
        sum += m * texture(physTex, q).rg;
        weight += m;
    }
    return sum / weight;
}

void main()
{
    vec2 e = fieldTexel;
    // The clock never steps below 1/240 s; the floor only keeps a careless caller finite.
    float stepDt = max(dt, 0.0001);
    vec4 F = texture(fieldTex, uv);
    vec4 Pp = texture(physTex, uv);
    vec4 Vp = texture(physVTex, uv);

    float trace;
    vec2 vn = measuredVelocity(e, stepDt, trace);
    float confidence = smoothstep(20.0, 200.0, trace) * warm;
    vec2 nbr = neighbourVelocity(e);

    float inside = smoothstep(0.3, 0.7, F.g);
    float keep = exp(-stepDt * mix(4.0, 1.5, inside));
    vec2 vel = mix(mix(nbr, Pp.rg, 0.35) * keep, vn, confidence * 0.6) * warm;
    vec2 acc = clamp((vel - Pp.rg) / stepDt, -6.0, 6.0);

    // Semi-implicit Euler.
    vec2 sv = Vp.rg + (-kStiffness * Pp.ba - kDamping * Vp.rg - acc * 3.0 * inertia) * stepDt;
    vec2 D = clamp(Pp.ba + sv * stepDt, -0.08, 0.08);

    vec4 field = vec4(vel, D * warm);
    fragColor = stage < 0.5 ? vec4(sv * warm, F.g, F.a) : field;
    physOut = field;
}
