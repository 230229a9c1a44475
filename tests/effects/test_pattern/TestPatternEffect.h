// A second effect of the family, built as a plugin of its own and never shipped: a test pattern beside a picture
// that only effect memory can produce, so a host-side test sees that the framework serves any effect.
#pragma once

#include "framework/FXBase.h"

class TestPatternEffect : public quarn::FXBase {
public:
    TestPatternEffect();
    ~TestPatternEffect() override = default;
};
