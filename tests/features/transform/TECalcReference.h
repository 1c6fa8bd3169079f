// An engine's video and shadow matrices composed plainly: every factor a
// whole matrix, every step the general product. The tests compare the
// engine against it; the benchmarks time it against the engine.
#pragma once

#include "features/transform/FrFeatureTETransform.h"
#include "features/transform/Matrix.h"
#include "features/transform/WarpRecord.h"

namespace tereference {

// Rebuilds an engine's video and shadow matrices from nothing but the arguments, multiplying whole
// 4x4 factors. compose makes the keyer's local picture and shadow matrices through Factors, puts
// the partition's matrix on their left, and lets facesAway choose the side, the easy cube mirror
// and the reversals. The perspective and the post locate go on last, from the left. No state
// survives a call, so a stateful engine can be checked field by field.
struct Result {
    CMatrix4 video;
    CMatrix4 shadow;
    bool frontFacing = true;
    bool cubeFlipped = false;
};

inline CMatrix4 translation(double x, double y, double z)
{
    CMatrix4 m;
    m.makeTranslation(x, y, z);
    return m;
}

inline CMatrix4 translation(const CVector3& t) { return translation(t.x, t.y, t.z); }

inline CMatrix4 diagonal(double x, double y, double z)
{
    CMatrix4 m;
    m.set(0, 0, x);
    m.set(1, 1, y);
    m.set(2, 2, z);
    return m;
}

// Angles are in turns: (0.5, 0, 0) is the half turn that negates the picture's x and z axes and
// leaves y.
inline CMatrix4 spin(const CVector3& s)
{
    CMatrix4 m;
    m.setEulerTurns(-s.y, s.x, -s.z);
    return m;
}

inline CMatrix4 rotation(const CVector4& q)
{
    CQuatMatrix m;
    m.setRotation(q.x, q.y, q.z, q.w);
    return m;
}

// The factors of one transform, each built once.
struct Factors {
    explicit Factors(const CTETransformValues& v)
        : locate(translation(v.mLocate)),
          axis(translation(v.mAxis)),
          spinTarget(spin(v.mSpinTarget)),
          turn(rotation(v.mRotation)),
          spinSource(spin(v.mSpinSource)),
          unaxis(translation(-double(v.mAxis.x), -double(v.mAxis.y), -double(v.mAxis.z)))
    {
    }
    // locate · axis · spin target · rotation · spin source · T(−axis) ·
    // skew · scale, from the left.
    CMatrix4 compose(const CMatrix4& skew, const CMatrix4& scale) const
    {
        // The rightmost factor meets the picture first, so with no skew the source point at mAxis
        // stays put while the spins and the rotation turn around it.
        return locate.product(axis)
            .product(spinTarget)
            .product(turn)
            .product(spinSource)
            .product(unaxis)
            .product(skew)
            .product(scale);
    }
    CMatrix4 locate, axis, spinTarget, turn, spinSource, unaxis;
};

// Leaves element (3, 3) alone, so w stays 1 before the perspective.
inline void negateTranslation(CMatrix4& m)
{
    for (int i = 0; i < 3; ++i) m.set(i, 3, -m.get(i, 3));
}

inline void negateColumn(CMatrix4& m, int j)
{
    for (int i = 0; i < 4; ++i) m.set(i, j, -m.get(i, j));
}

// Dots the vector from the picture's centre to the eye with the picture's normal, column 2. The
// eye stands at z = 1/perspective.z, about 16.7 for 0.06. Edge on, or with zero z size, gives 0
// and counts as front.
inline bool facesAway(const CVector3& perspective, const CMatrix4& m)
{
    const double e[3] = {perspective.x, perspective.y, 1.0f / perspective.z};
    double d = 0.0;
    for (int i = 0; i < 3; ++i) d += (e[i] - m.get(i, 3)) * m.get(i, 2);
    return d < 0.0;
}

// v the keyer's values, w its warp record, g the partition the level flag
// selects (null: none), eye the engine's eye distance for the aspect word.
inline Result compose(const CTETransformValues& v, const CWarpRecord& w, const CTETransformValues* g, double eye)
{
    const bool shadowOn = w.mShadowOn != 0;
    const bool globalOn = w.mGlobalAssign != 0;
    const double ratio = v.mAspect.z, post = v.mPost.z;
    // Aspect ratio and post scale touch x and y only: aspect (2, 0.5, 1.5) with post 2 and size 1
    // gives 6 and 1.5, z stays 1.
    const CMatrix4 scale = diagonal(double(v.mAspect.x) * v.mSize.x * ratio * post,
                                    double(v.mAspect.y) * v.mSize.y * ratio * post, v.mSize.z);
    const double s = shadowOn ? w.mShadow.z : 1.0;
    const CMatrix4 shadowScale = shadowOn ? diagonal(scale.get(0, 0) * s, scale.get(1, 1) * s, scale.get(2, 2) * s)
                                          : scale;
    CMatrix4 skew;
    skew.setSkew(w.mSkew.x, w.mSkew.y);
    const Factors local(v);
    CMatrix4 localVideo = local.compose(skew, scale);
    CMatrix4 localShadow = local.compose(skew, shadowScale);

    CMatrix4 global;
    double vx = v.mPerspective.x, vy = v.mPerspective.y, p = v.mPerspective.z;
    if (globalOn && g) {
        vx += g->mPerspective.x;
        vy += g->mPerspective.y;
        // With both perspectives at 0.06 and an eye distance near 1/0.06, the product falls back
        // to about 0.06.
        p = double(g->mPerspective.z) * eye * p;
        global = Factors(*g).compose(CMatrix4(), diagonal(g->mSize.x, g->mSize.y, g->mSize.z));
    }
    CMatrix4 perspective;
    perspective.setPerspective(vx, vy, p);

    Result r;
    auto withGlobal = [&] {
        r.video = global.product(localVideo);
        r.shadow = global.product(shadowOn ? localShadow : localVideo);
    };
    withGlobal();
    if (facesAway(v.mPerspective, r.video)) {
        r.frontFacing = false;
        if (w.mEasyCube) {
            // The mirrored translations stay even when the picture still faces away. frontFacing
            // is not revised, so the back reversals apply.
            negateTranslation(localVideo);
            negateTranslation(localShadow);
            withGlobal();
            r.cubeFlipped = !facesAway(v.mPerspective, r.video);
        }
    }
    if (r.frontFacing ? w.mFrontHorizRev : w.mBackHorizRev) {
        negateColumn(r.video, 0);
        negateColumn(r.shadow, 0);
    }
    if (r.frontFacing ? w.mFrontVertRev : w.mBackVertRev) {
        negateColumn(r.video, 1);
        negateColumn(r.shadow, 1);
    }
    // Standing left of the perspective, the post locate and the shadow offset are plain screen
    // shifts, whatever the depth.
    r.video = translation(v.mPost.x, v.mPost.y, 0.0).product(perspective).product(r.video);
    r.shadow = shadowOn ? translation(double(v.mPost.x) + w.mShadow.x, double(v.mPost.y) + w.mShadow.y, 0.0)
                              .product(perspective)
                              .product(r.shadow)
                        : r.video;
    return r;
}

}  // namespace tereference
