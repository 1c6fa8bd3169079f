// An engine's per-field matrices, its facing and mirroring, the write-back
// to the transforms' state records and the on-screen tally.
#include <atomic>
#include <iostream>

#include "features/transform/FrFeatureTETransform.h"
#include "features/transform/TEManager.h"

namespace {

// Touches column 3 of rows 0 to 2 and nothing else, so a matrix that starts as the identity stays
// a pure translation however often it is refilled.
void setTranslation(CMatrix4& m, double x, double y, double z) {
    m.set(0, 3, x);
    m.set(1, 3, y);
    m.set(2, 3, z);
}

void setTranslation(CMatrix4& m, const CVector3& t) { setTranslation(m, t.x, t.y, t.z); }

// Off-diagonal elements are left alone; the scale matrices rely on having started as the identity.
void setDiagonal(CMatrix4& m, double x, double y, double z) {
    m.set(0, 0, x);
    m.set(1, 1, y);
    m.set(2, 2, z);
}

// X turns the picture about the vertical axis, Y about the horizontal axis
// the other way round, Z clockwise about the axis out of the screen.
void setSpin(CMatrix4& m, const CVector3& spin) { m.setEulerTurns(-spin.y, spin.x, -spin.z); }

void setRotation(CQuatMatrix& m, const CVector4& q) { m.setRotation(q.x, q.y, q.z, q.w); }

// An exact comparison: the smallest change counts as a new rotation, and so does q against -q
// although both turn the picture alike.
bool sameQuaternion(const CVector4& a, const CVector4& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// locate · axis · spin target · rotation · spin source · T(−axis) · skew ·
// scale, from the right; only the named elements of each factor are read.
CMatrix4 composeTransform(const CMatrix4& locate, const CMatrix4& axis, const CMatrix4& spinTarget,
                          const CMatrix4& rotation, const CMatrix4& spinSource, const CMatrix4* skew,
                          const CMatrix4& scale) {
    // Each step multiplies on the left, so the scale acts first and the locate last. The point
    // that lands on the axis after scale and skew is moved to the origin, turned there and moved
    // back: with axis (1, 0, 0) the point (1, 0, 0) stays put under any spin. A null skew, as for
    // the global transform, starts from the scale alone.
    CMatrix4 unaxis;
    unaxis.makeTranslation(-axis.get(0, 3), -axis.get(1, 3), -axis.get(2, 3));
    CMatrix4 m = skew ? skew->preSkew(scale) : scale;
    m = unaxis.preTranslate(m);
    m = spinSource.preRotate(m);
    m = rotation.preRotate(m);
    m = spinTarget.preRotate(m);
    m = axis.preTranslate(m);
    return locate.preTranslate(m);
}

void negateTranslation(CMatrix4& m) { setTranslation(m, -m.get(0, 3), -m.get(1, 3), -m.get(2, 3)); }

// Row 3 is negated too. This equals a mirror applied to the source before the whole transform, so
// the picture flips in its own plane and keeps its place.
void negateColumn(CMatrix4& m, int j) {
    for (int i = 0; i < 4; ++i) m.set(i, j, -m.get(i, j));
}

// The viewer sees the back: the normal (column 2) points away from the eye
// as seen from the centre (column 3).
bool facesAway(const double* eye, const CMatrix4& m, const double* normal) {
    // Edge-on gives 2 from sideOf and counts as facing the viewer. With the eye at (0, 0, 2) and
    // the centre at the origin, normal (0, 0, 1) gives 2 and faces; normal (0, 0, -1) gives -2 and
    // faces away.
    const double centre[4] = {m.get(0, 3), m.get(1, 3), m.get(2, 3), 1.0};
    return CMatrix4::sideOf(eye, centre, normal) == 1;
}

void roundInto(CMatrix3& out, const double r[3][3]) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out.set(i, j, static_cast<float>(r[i][j]));
}

// The screen rectangles, slightly larger than the nominal screens: 4:3, 16:9.
const float kHalfWidth[2] = {240.0f / 59.0f, 640.0f / 39.0f};
const float kHalfHeight[2] = {243.0f / 80.0f, 360.0f / 39.0f};
// Corner order is top left, bottom left, top right, bottom right, which is not a walk round the
// edge. The third component is 1 so that the matrix's translation column takes effect.
const CVector3 kCorners[2][4] = {
    {{-kHalfWidth[0], kHalfHeight[0], 1.0f},
     {-kHalfWidth[0], -kHalfHeight[0], 1.0f},
     {kHalfWidth[0], kHalfHeight[0], 1.0f},
     {kHalfWidth[0], -kHalfHeight[0], 1.0f}},
    {{-kHalfWidth[1], kHalfHeight[1], 1.0f},
     {-kHalfWidth[1], -kHalfHeight[1], 1.0f},
     {kHalfWidth[1], kHalfHeight[1], 1.0f},
     {kHalfWidth[1], -kHalfHeight[1], 1.0f}},
};
// Replaces a w of exactly zero, so the quotient becomes very large instead of infinite or NaN.
constexpr float kTinyW = 1e-20f;

// One budget for the whole program: the tenth and later divisions by zero
// print nothing.
std::atomic<int> gDivideMessageBudget{10};

// The first nine calls find 10 down to 2 and return true; the tenth finds 1 and returns false, as
// do later ones that find 0. A failed exchange reloads left, so threads never spend the same unit
// twice.
bool spendDivideMessage() {
    int left = gDivideMessageBudget.load(std::memory_order_relaxed);
    // Stops at 0 rather than counting down for ever.
    while (left > 0 && !gDivideMessageBudget.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
    }
    return left - 1 > 0;
}

int rectangleOf(int32_t aspectMode) { return aspectMode == 0 ? 0 : 1; }

}  // namespace

// The steps depend on their order: inputs, local matrices, global product, facing, then post and
// perspective. mValues is dereferenced at once, so an engine must be attached first.
void CTECalc::calculate(uint32_t scan) {
    // A true mShadowOn implies that mWarp is set; later steps read mWarp->mShadow on the strength
    // of this flag alone.
    mShadowOn = mWarp && mWarp->mShadowOn;
    takeLocalInputs(*mValues);
    takeGlobalInputs();
    mPerspectiveMatrix.setPerspective(mVanishX, mVanishY, mPerspective);
    formLocalMatrices();
    composeWithGlobal();
    decideFacing();
    applyPostAndPerspective();
    // Comes before the tally, which takes the crop limits from the freshly filled record.
    fillChannelRecord(scan);

    if (mState) {
        const CTEChannelRecord& r = mRecord;
        // A crop with no height or no width shows nothing, so the tally stays off without testing
        // the geometry.
        const bool crop = r.mCropBottom < r.mCropTop && r.mCropLeft < r.mCropRight;
        mState->mOnScreen = crop && calcOnScreenTally() ? 1 : 0;
        mState->mBackFacing = mFrontFacing ? 0 : 1;
        writeBack(*mState, mRotationMatrix, mSpinTargetMatrix, mSpinSourceMatrix, mScaleMatrix);
    }
    if (mGlobalOn && mGlobalState)
        writeBack(*mGlobalState, mGlobalRotationMatrix, mGlobalSpinTargetMatrix, mGlobalSpinSourceMatrix,
                  mGlobalScaleMatrix);
}

void CTECalc::takeLocalInputs(CTETransformValues& v) {
    const double ratio = v.mAspect.z, post = v.mPost.z;
    // The ratio and the post size scale width and height but not depth. Aspect 1, size 2, ratio
    // 0.5 and post 3 give 1 · 2 · 0.5 · 3 = 3. The cast to double comes first so that the whole
    // product is formed in double precision.
    setDiagonal(mScaleMatrix, double(v.mAspect.x) * v.mSize.x * ratio * post,
                double(v.mAspect.y) * v.mSize.y * ratio * post, v.mSize.z);
    if (mShadowOn) {
        const double s = mWarp->mShadow.z;
        setDiagonal(mShadowScaleMatrix, mScaleMatrix.get(0, 0) * s, mScaleMatrix.get(1, 1) * s,
                    mScaleMatrix.get(2, 2) * s);
    } else {
        mShadowScaleMatrix = mScaleMatrix;
    }
    setTranslation(mAxisMatrix, v.mAxis);
    setSpin(mSpinTargetMatrix, v.mSpinTarget);
    setSpin(mSpinSourceMatrix, v.mSpinSource);
    if (v.mRotationChanged) {
        // The request is used up here. The rebuilt flag that setRotation raises carries the news
        // on to writeBack.
        v.mRotationChanged = 0;
        setRotation(mRotationMatrix, v.mRotation);
    }
    setTranslation(mLocateMatrix, v.mLocate);
    mVanishX = v.mPerspective.x;
    mVanishY = v.mPerspective.y;
    mPerspective = v.mPerspective.z;
    // The post z has already gone into the scale, so the translation gets a zero depth.
    setTranslation(mPostMatrix, v.mPost.x, v.mPost.y, 0.0);

    if (!mWarp) {
        // With no warp record the skew, aspect mode and eye distance keep their earlier values.
        mGlobalOn = 0;
        return;
    }
    const CWarpRecord& w = *mWarp;
    mSkewMatrix.setSkew(w.mSkew.x, w.mSkew.y);
    const uint8_t globalOn = w.mGlobalAssign ? 1 : 0;
    // Compared before mGlobalOn is overwritten; switching the global either way counts as a
    // change.
    mGlobalChanged = globalOn != mGlobalOn ? 1 : 0;
    mGlobalOn = globalOn;
    mAspectMode = __atomic_load_n(&w.mAspectWord, __ATOMIC_RELAXED);
    // Any mode other than 0 or 1 leaves the eye distance as it was.
    if (mAspectMode == 0)
        mEyeDistance = kEyeDistance43;
    else if (mAspectMode == 1)
        mEyeDistance = kEyeDistance169;
    const int source = w.mLevelFlag ? 0 : 1;
    // Tested against the previous selection, so it must precede the assignment below.
    if (mGlobalValues != mPartitionValues[source]) mGlobalChanged = 1;
    mGlobalValues = mPartitionValues[source];
    mGlobalState = mPartitionState[source];
}

void CTECalc::takeGlobalInputs() {
    if (!mGlobalOn || !mGlobalValues) {
        // Identities also cover a global that is switched on but has no values: composeWithGlobal
        // then multiplies by a neutral matrix.
        mGlobalScaleMatrix.identity();
        mGlobalAxisMatrix.identity();
        mGlobalSpinTargetMatrix.identity();
        mGlobalSpinSourceMatrix.identity();
        // The rebuilt flag stays for the next write-back.
        mGlobalRotationMatrix.identity();
        mGlobalLocateMatrix.identity();
        return;
    }
    const CTETransformValues& g = *mGlobalValues;
    // Added to the local values that takeLocalInputs has just written, so the sum does not build
    // up from field to field.
    mVanishX += g.mPerspective.x;
    mVanishY += g.mPerspective.y;
    // The two perspectives multiply, so a zero in either one removes the perspective altogether.
    mPerspective = double(g.mPerspective.z) * mEyeDistance * mPerspective;
    setDiagonal(mGlobalScaleMatrix, g.mSize.x, g.mSize.y, g.mSize.z);
    setTranslation(mGlobalAxisMatrix, g.mAxis);
    setSpin(mGlobalSpinTargetMatrix, g.mSpinTarget);
    setSpin(mGlobalSpinSourceMatrix, g.mSpinSource);
    // The partition's own flag belongs to its own engine, if any.
    if (mGlobalChanged || !sameQuaternion(g.mRotation, mLastGlobalRotation)) {
        // The forced rebuild matters even for an equal quaternion. After the global was off the
        // matrix is the identity, and after a change of partition the raised flag makes writeBack
        // fill the rotation display of the newly selected state.
        mLastGlobalRotation.assign(g.mRotation);
        setRotation(mGlobalRotationMatrix, g.mRotation);
    }
    setTranslation(mGlobalLocateMatrix, g.mLocate);
}

void CTECalc::formLocalMatrices() {
    mLocalVideoMatrix = composeTransform(mLocateMatrix, mAxisMatrix, mSpinTargetMatrix, mRotationMatrix,
                                         mSpinSourceMatrix, &mSkewMatrix, mScaleMatrix);
    // Without the shadow its scale is the picture's: nothing to compose.
    mLocalShadowMatrix = mShadowOn ? composeTransform(mLocateMatrix, mAxisMatrix, mSpinTargetMatrix, mRotationMatrix,
                                                      mSpinSourceMatrix, &mSkewMatrix, mShadowScaleMatrix)
                                   : mLocalVideoMatrix;
    if (mGlobalOn)
        mGlobalMatrix = composeTransform(mGlobalLocateMatrix, mGlobalAxisMatrix, mGlobalSpinTargetMatrix,
                                         mGlobalRotationMatrix, mGlobalSpinSourceMatrix, nullptr, mGlobalScaleMatrix);
}

// Starts from the local matrices each time, so decideFacing can call it again after moving them.
// The global factor stands on the left and therefore acts after the local transform.
void CTECalc::composeWithGlobal() {
    const CMatrix4& shadow = mShadowOn ? mLocalShadowMatrix : mLocalVideoMatrix;
    if (mGlobalOn) {
        mVideoMatrix = mGlobalMatrix.product(mLocalVideoMatrix);
        mShadowMatrix = mGlobalMatrix.product(shadow);
    } else {
        mVideoMatrix = mLocalVideoMatrix;
        mShadowMatrix = shadow;
    }
}

void CTECalc::decideFacing() {
    mCubeFlipped = 0;
    if (!mWarp) return;
    const CWarpRecord& w = *mWarp;
    const CVector3& p = mValues->mPerspective;
    // The keyer's own eye, its distance divided in single precision.
    const double eye[4] = {p.x, p.y, 1.0f / p.z, 1.0};
    // Taken before any move to the mirror position; negating a translation leaves column 2 as it
    // is, so the same normal serves both tests.
    const double normal[4] = {mVideoMatrix.get(0, 2), mVideoMatrix.get(1, 2), mVideoMatrix.get(2, 2), 0.0};
    if (!facesAway(eye, mVideoMatrix, normal)) {
        mFrontFacing = 1;
    } else {
        mFrontFacing = 0;
        if (w.mEasyCube) {
            // The picture moved to the mirror position, where the cube's
            // other face would show.
            negateTranslation(mLocalVideoMatrix);
            negateTranslation(mLocalShadowMatrix);
            // The move stays in force whether or not the mirrored picture turns out to face the
            // viewer; only mCubeFlipped depends on that.
            composeWithGlobal();
            // With the global off, eye (0, 0, 2), centre (3, 0, 0) and normal (1, 0, 0) give -3,
            // facing away. Mirrored to (-3, 0, 0) the result is 3, so the flag is set.
            if (!facesAway(eye, mVideoMatrix, normal)) mCubeFlipped = 1;
        }
    }
    // A picture flipped by the cube still has mFrontFacing at 0 and so takes the back's reversals.
    const bool horizontal = mFrontFacing ? w.mFrontHorizRev : w.mBackHorizRev;
    const bool vertical = mFrontFacing ? w.mFrontVertRev : w.mBackVertRev;
    // The reversals come after the last composeWithGlobal, which would overwrite them.
    if (horizontal) {
        negateColumn(mVideoMatrix, 0);
        negateColumn(mShadowMatrix, 0);
    }
    if (vertical) {
        negateColumn(mVideoMatrix, 1);
        negateColumn(mShadowMatrix, 1);
    }
}

void CTECalc::applyPostAndPerspective() {
    // The post shift acts after the perspective: row 0 gains post x times row 3, so once divided
    // by w the picture moves by exactly post x, at any depth.
    mVideoMatrix = mPostMatrix.preTranslate(mPerspectiveMatrix.prePerspective(mVideoMatrix));
    if (mShadowOn) {
        // The shadow moves on the screen, after the perspective.
        CMatrix4 offset;
        offset.makeTranslation(mPostMatrix.get(0, 3) + mWarp->mShadow.x, mPostMatrix.get(1, 3) + mWarp->mShadow.y,
                               0.0);
        mShadowMatrix = offset.preTranslate(mPerspectiveMatrix.prePerspective(mShadowMatrix));
    } else {
        // Set even when the shadow is off, so mShadowMatrix does not keep the value from before
        // the perspective.
        mShadowMatrix = mVideoMatrix;
    }
}

void CTECalc::writeBack(CTETransformState& s, CQuatMatrix& rotation, const CMatrix4& spinTarget,
                        const CMatrix4& spinSource, const CMatrix4& scale) {
    double r[3][3];
    if (rotation.isRebuilt()) {
        // Cleared once taken, so the display matrix and the angle request are written only after a
        // rebuild, not each field.
        rotation.clearRebuilt();
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r[i][j] = rotation.get(i, j);
        roundInto(s.mRotationDisplay, r);
        s.mAngleUpdateRequest = 1;
    }
    // Only the turning parts are combined; axis, locate and skew do not enter the state's
    // matrices.
    const CMatrix4 turn = spinTarget.preRotate(rotation.preRotate(spinSource));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = turn.get(i, j);
    roundInto(s.mAxisMatrix, r);
    // The turn times the scale. As the scale is diagonal, this multiplies column j of the turn by
    // the scale of axis j.
    double linear[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            linear[i][j] = r[i][0] * scale.get(0, j) + r[i][1] * scale.get(1, j) + r[i][2] * scale.get(2, j);
    roundInto(s.mSourceToTarget, linear);
    // Inverts the rounded matrix just stored, so the pair belongs together. A size of zero makes
    // it singular; the inverse then keeps its previous elements and raises its flag.
    s.mTargetToSource.inverse(s.mSourceToTarget);
}

// ---- on-screen tally ----

uint32_t CTECalc::outcode(double x, double y, int32_t aspectMode) {
    const int k = rectangleOf(aspectMode);
    const double halfX = kHalfWidth[k], halfY = kHalfHeight[k];
    // Bits 1 and 2 stand for left and right, 4 and 8 for below and above; a point on the edge is
    // inside. In 4:3 the point (5, -4) gives 2 + 4 = 6.
    uint32_t code = 0;
    if (x < -halfX)
        code |= 1;
    else if (x > halfX)
        code |= 2;
    if (y < -halfY)
        code |= 4;
    else if (y > halfY)
        code |= 8;
    return code;
}

bool CTECalc::segmentMeetsScreen(double x1, double y1, double x2, double y2, int32_t aspectMode) {
    const uint32_t c1 = outcode(x1, y1, aspectMode), c2 = outcode(x2, y2, aspectMode);
    if (c1 == 0 || c2 == 0) return true;
    // A shared bit means both ends lie beyond the same edge, so the segment cannot reach the
    // screen.
    if (c1 & c2) return false;
    // The ends share no bit and neither is inside, so an equal x lies within the width and the
    // ends lie above and below: the segment crosses. This also keeps the slope's divisor from
    // being zero.
    if (x1 == x2) return true;
    const int k = rectangleOf(aspectMode);
    const double halfX = kHalfWidth[k], halfY = kHalfHeight[k];
    const double m = (y2 - y1) / (x2 - x1);
    // The segment enters, if at all, through an edge beyond which the first
    // end lies. y1 != y2 wherever the bits 4 and 8 are tried, so m != 0.
    auto withinY = [&](double edgeX) {
        const double y = y1 + (edgeX - x1) * m;
        return -halfY <= y && y <= halfY;
    };
    auto withinX = [&](double edgeY) {
        const double x = x1 + (edgeY - y1) / m;
        return -halfX <= x && x <= halfX;
    };
    if ((c1 & 1) && withinY(-halfX)) return true;
    if ((c1 & 2) && withinY(halfX)) return true;
    if ((c1 & 4) && withinX(-halfY)) return true;
    if ((c1 & 8) && withinX(halfY)) return true;
    // In 4:3 the segment from (-8, 0) to (0, 8) gets here: at the left edge, x about -4.07, its y
    // is about 3.93, above the limit of 3.04, so it passes the corner outside.
    return false;
}

// The corners must come in order round the outline. All cross products of one sign mean that the
// origin lies on the same side of each edge, whichever way round the outline runs. A zero product
// gives false.
bool CTECalc::quadContainsOrigin(const double* a, const double* b, const double* c, const double* d) {
    auto cross = [](const double* p, const double* q) { return p[0] * q[1] - p[1] * q[0]; };
    const double ab = cross(a, b), bc = cross(b, c), cd = cross(c, d), da = cross(d, a);
    return (ab > 0.0 && bc > 0.0 && cd > 0.0 && da > 0.0) || (ab < 0.0 && bc < 0.0 && cd < 0.0 && da < 0.0);
}

bool CTECalc::calcOnScreenTally() const {
    // The picture plane z = 0 to the screen, in single precision.
    const CMatrix4& m = mVideoMatrix;
    CMatrix3 h;
    // Row 2, the depth, is dropped, and so is column 2 because the source points have z = 0. What
    // remains maps (x, y, 1) to (x, y, w).
    const int rows[3] = {0, 1, 3};
    for (int i = 0; i < 3; ++i) {
        h.set(i, 0, static_cast<float>(m.get(rows[i], 0)));
        h.set(i, 1, static_cast<float>(m.get(rows[i], 1)));
        h.set(i, 2, static_cast<float>(m.get(rows[i], 3)));
    }
    const int k = rectangleOf(mAspectMode);
    CVector3 r[4];
    bool atInfinity = false;
    for (int i = 0; i < 4; ++i) {
        // The z of the result holds w, the divisor of the perspective.
        r[i] = h * kCorners[k][i];
        atInfinity = atInfinity || r[i].z == 0.0f;
    }
    if (atInfinity) {
        // Asked once per tally, however many corners have a zero w.
        if (spendDivideMessage())
            std::cout << "ERROR:CTECalc::calcOnScreenTally() Divide by zero..Intercepted." << std::endl;
        for (CVector3& corner : r)
            if (corner.z == 0.0f) corner.z = kTinyW;
    }
    double q[4][2];
    for (int i = 0; i < 4; ++i) {
        q[i][0] = r[i].x / r[i].z;
        q[i][1] = r[i].y / r[i].z;
    }
    // The edges Q1-Q2, Q2-Q4, Q4-Q3, Q3-Q1 (corners 0 to 3 are Q1 to Q4).
    const int edges[4][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}};
    for (const auto& e : edges)
        if (segmentMeetsScreen(q[e[0]][0], q[e[0]][1], q[e[1]][0], q[e[1]][1], mAspectMode)) return true;
    // No edge touches the screen here, so the screen lies wholly inside or wholly outside the
    // picture, and testing its centre decides. The order 0, 1, 3, 2 walks round the outline.
    return quadContainsOrigin(q[0], q[1], q[3], q[2]);
}
