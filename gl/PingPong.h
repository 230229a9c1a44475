// Two of a kind that take turns: a pass reads the current one and writes the next, then the pair
// advances by swapping which is current, never by copying. A new pair warms up for two frames
// (its passes treat the first frames as having no history).
#pragma once

#include "gl/RenderTarget.h"

namespace quarn {

constexpr int kWarmUpFrames = 2;

template <typename Slot>
class PingPongOf {
public:
    Slot& Current() { return slots[index]; }
    const Slot& Current() const { return slots[index]; }
    Slot& Next() { return slots[1 - index]; }
    const Slot& Next() const { return slots[1 - index]; }
    Slot& operator[](int i) { return slots[i]; }
    const Slot& operator[](int i) const { return slots[i]; }

    // After the pass wrote Next(): it becomes Current(), one warm-up frame is used up.
    void Advance() {
        index = 1 - index;
        if (warm > 0) --warm;
    }
    bool WarmedUp() const { return warm <= 0; }
    int WarmUp() const { return warm; }
    void SetWarmUp(int frames) { warm = frames; }
    void RestartWarmUp() { warm = kWarmUpFrames; }
    int Index() const { return index; }

    // For a pair of render targets: both at that size and format, as RenderTarget::Ensure. A pair
    // made again warms up again; one that cannot be made is released as a whole. True when it was
    // made again.
    bool Ensure(int width, int height, GLenum format) {
        const bool remade0 = slots[0].Ensure(width, height, format);
        const bool remade1 = slots[1].Ensure(width, height, format);
        if (!Exists()) {
            slots[0].Release();
            slots[1].Release();
            RestartWarmUp();
            return false;
        }
        if (remade0 || remade1) RestartWarmUp();
        return remade0 || remade1;
    }
    bool Exists() const { return slots[0].Exists() && slots[1].Exists(); }

private:
    Slot slots[2];
    int index = 0;
    int warm = kWarmUpFrames;
};

using PingPong = PingPongOf<RenderTarget>;

inline bool BothExist(const PingPong& pair) {
    return pair[0].Exists() && pair[1].Exists();
}

}  // namespace quarn
