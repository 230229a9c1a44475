// Placeholder until the materials table lands: the row type only.
#pragma once

namespace quarn {

struct DebrisMaterial {
    float mG, mTau, mInherit, mPop, mSpin, mFlutA, mFlutW, mStretch, mExpand, mTwinkle, mAdditive, mLife, mSizeMin,
        mSizeMax, mSpawn, mDrip, mQuant, mTurb;
    int mShape;
    float mSizeBy, mRest, mFric, mCollide;
};

}  // namespace quarn
