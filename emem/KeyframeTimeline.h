// The keyframes of a sublevel's registers: one keyframe tree per register
// 0 to 1003, each keyframe with its own page of the register in the
// sublevel's page store (page index = the keyframe's place in time order),
// and the edit list (list 3) that shows panels the register being edited.
//
// Every editing operation fills in the sublevel's register operation record
// (the keyframe concerned, its place, its neighbours and the tangent
// factors); the sublevel hands it to its owner. The clipboard commands
// (emem/KfClipboardOps.h) work on the timeline through applyOp.
//
// One lock serialises a sublevel's keyframes: the panel threads,
// "FieldRate", "EMemRecall" and "FileOps" all reach them. It is held by
// every tree operation and by getInterpolation and released before a record
// goes to the owner. Lock order: the level's sublevels mutex, this lock,
// the list mutexes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "api/cpi/FrFeature.h"
#include "emem/EMemReg.h"
#include "emem/KfLists.h"
#include "emem/KfTree.h"
#include "frame/runtime/SyncObjects.h"

class CEMemPageStore;
class CEMemSublevel;
class CKfClipboardOp;
class CRegParamHook;
class ObjMap;
class ResourceMgr;

// A keyframe as its callers read it: a copy, never the tree's record.
struct CKeyframe {
    float mTime = 0.0f;
    // The time before the level's forced-duration scale.
    float mUnscaledTime = 0.0f;
    bool mPause = false;
    // The keyframe's own page of its register.
    uint16_t mPage = 0;
};

// The page work of the timeline, over the sublevel's page store. A test
// puts its own in front to count or refuse pages.
class CKfPageOps {
public:
    virtual ~CKfPageOps() = default;
    virtual uint16_t pageCount(uint16_t reg) = 0;
    // A page at the reference's index, initialised from the working
    // buffer's page 0: 0, or -1.
    virtual int addPage(const CEMemReg& ref) = 0;
    virtual void removePage(const CEMemReg& ref) = 0;
    virtual void clearPages(uint16_t reg) = 0;
    // The destination gets as many blank pages as the source has.
    virtual void mirrorPages(const CEMemReg& from, const CEMemReg& to) = 0;
};

// The page store's own page work.
class CKfStorePageOps : public CKfPageOps {
public:
    explicit CKfStorePageOps(CEMemPageStore* store) : mStore(store) {}
    uint16_t pageCount(uint16_t reg) override;
    int addPage(const CEMemReg& ref) override;
    void removePage(const CEMemReg& ref) override;
    void clearPages(uint16_t reg) override;
    void mirrorPages(const CEMemReg& from, const CEMemReg& to) override;

private:
    CEMemPageStore* mStore;
};

class CKeyframeTimeline : public CFrFeatureBase {
public:
    static constexpr size_t kMaxKeyframes = 128;
    // The latest keyframe time in seconds: its count of fields fits 32 bits
    // at the highest field rate, 60 a second.
    static constexpr double kLatestTime = 2147483647.0 / 60.0;

    // The edit list is registered in the map (list 3, number 1) unless the
    // identifier is the default.
    CKeyframeTimeline(CEMemSublevel* sublevel, const CDeviceID& did, ResourceMgr* manager, ObjMap& registry);
    // A timeline whose edit list nobody reads.
    explicit CKeyframeTimeline(CEMemSublevel* sublevel);
    ~CKeyframeTimeline() override;

    // ---- the operations of a sublevel ----
    // Adds a keyframe capturing the working buffer: 0, or -1 (128 pages,
    // no record, a keyframe at the time's millisecond, no page, a register
    // outside 0-1003 or a time that is not finite).
    int addKeyframe(CEMemLearnRequest& op, float time, uint32_t pauseMode, float gap, float lastDuration);
    // Modifies the keyframe at the time (code 4) or adds one (code 3).
    int learnKeyframe(CEMemLearnRequest& op, float time, uint32_t pauseMode, bool ignored, bool keepNextGap,
                      float duration);
    // Deletes the keyframes at the time from the edited register, a
    // positive gap closed; the place code of the keyframe now at the time.
    int deleteKeyframe(CEMemLearnRequest& op, float time, float gap);
    int applyOp(CKfClipboardOp& op, float time, float gap, uint32_t word, size_t mapElements, uint32_t word2);
    void clearRegister(const CEMemReg& reg);
    void selectRegister(const CEMemReg& reg);
    // {register, page} of the edited register's first keyframe; {0, 0}
    // when it has none.
    CEMemReg getKeyframeTiming() const;
    const CEMemReg* getKeyframeReg(const CListItemRegKeyframe& keyframe) const { return &keyframe.mReg; }
    // 0 and the register reference of keyframe `index` (1 ...) of the
    // register; -1.
    int findKeyframe(uint16_t reg, uint32_t index, const CEMemReg*& out) const;
    void shiftKeyframes(float time, float delta);
    void moveKeyframes(float time, bool relative);
    void copyRegister(const CEMemReg& from, const CEMemReg& to);
    // The tree's last keyframe and keyframe `index` (1 ...); null when none.
    CListItemKeyframe* getLastKeyframe(uint16_t reg) const;
    CListItemKeyframe* getKeyframeAt(uint16_t reg, uint32_t index) const;
    void collectKeyframes(const CEMemReg& reg, std::vector<CListItemKeyframe*>& list) const;
    bool isEmpty() const;
    bool isRegisterEmpty(const CEMemReg& reg) const;
    bool resolvePause(float time, uint32_t pauseMode) const;
    bool getPauseAt(float time) const;
    // The two keyframes of the edited register around the record's time,
    // the fraction and the four cubic weights.
    void getInterpolation(CEMemRecallRequest& request) const;
    // The op's neighbourhood around the keyframe at or before the time.
    void fillNeighbours(float time, CEMemLearnRequest& op) const;
    void setLastDuration(CKfTree& tree, float time, float duration);
    // Registers 0-999 and 1001 only.
    void rescaleCurrentRegister(float scale);
    void assignRegister(const CEMemReg& reg, float scale);
    void resetCurrentRegisterTimes();

    // ---- what the landed callers read ----
    // Keyframe number (1 ... n) of the register; false when there is none.
    bool findKeyframe(const CEMemReg& reg, uint32_t number, CKeyframe& out) const;
    CEMemReg getKeyframeRegister(uint16_t reg, const CKeyframe& keyframe) const
    {
        return CEMemReg{reg, keyframe.mPage};
    }
    CEMemReg getCurrentKeyframeRegister() const { return getKeyframeTiming(); }
    CEMemReg getSelectedRegister() const;
    // -1 for a register outside 0-1003.
    int keyframeCount(const CEMemReg& reg) const;
    // Appends the register's keyframe references, in time order.
    void listKeyframes(const CEMemReg& reg, std::vector<CEMemReg>& list) const;
    // Deletes the keyframe of the op's register at the time: 0, or -1 when
    // there is none.
    int deleteKeyframeAt(CEMemLearnRequest& op, float time);
    // The keyframe of the op's register at the time takes the pause mode:
    // 0, or -1 when there is none.
    int modifyKeyframe(CEMemLearnRequest& op, float time, uint32_t pauseMode);
    // -1 without a keyframe in the edited register.
    int moveCurrentKeyframe(float time, bool relative);

    // ---- what the clipboard operations and the tests reach ----
    CKfTree& tree(uint16_t reg) { return mTrees[reg < kRegCount ? reg : 999]; }
    const CKfTree& tree(uint16_t reg) const { return mTrees[reg < kRegCount ? reg : 999]; }
    CKeyframesList& getEditList() { return mEditList; }
    CKfPageOps& pages() { return *mPageOps; }
    // Null puts the page store's own page work back.
    void setPageOps(CKfPageOps* ops) { mPageOps = ops != nullptr ? ops : &mStorePages; }
    CSyncObject& getMutex() const { return mMutex; }
    // An edit holds this lock and the edit list's: panels reading the list
    // never meet a tree half changed.
    class CEditGuard {
    public:
        explicit CEditGuard(CKeyframeTimeline& timeline)
            : mTimeline(timeline.mMutex, INFINITE), mList(timeline.mEditList.getList())
        {
        }

    private:
        CSyncGuard mTimeline;
        CListGuard mList;
    };
    // The level's forced-duration scale, 0 (and a scale that is not
    // finite) read as 1; the raw one for the shifts, which keep the base
    // times of a scale of 0.
    float scale() const;
    float rawScale() const;
    // Captures page p of the register from the working buffer.
    int capturePage(uint16_t reg, uint32_t page) { return mPageOps->addPage(CEMemReg{reg, page}); }
    // Points the edit list at the register's tree.
    void editRegister(uint16_t reg);
    // Hands the record to the sublevel's owner.
    void handToOwner(const CEMemLearnRequest& op);

    CEMemSublevel* getSublevel() const { return mSublevel; }
    // The millisecond key; saturates, NaN counts as 0.
    static int64_t wholeMs(float time);

    CKeyframeTimeline(const CKeyframeTimeline&) = delete;
    CKeyframeTimeline& operator=(const CKeyframeTimeline&) = delete;

private:
    static bool validRegister(const CEMemReg& reg) { return reg.holdsValues(); }
    CKfTree& editedTree() const { return *mEditList.getTree(); }
    // The edited register's number.
    uint16_t editedRegister() const;
    void refreshIfShown(const CKfTree& tree);
    // Removes the new keyframe again and closes a gap it opened.
    void takeBack(CKfTree& tree, float time, float gap, float scale);
    void fillNeighboursOf(const CKfTree& tree, float time, CEMemLearnRequest& op) const;

    CEMemSublevel* mSublevel;
    ObjMap* mObjMap;
    mutable CMutex mMutex;
    std::unique_ptr<ObjMap> mOwnMap;
    mutable CKeyframesList mEditList;
    std::unique_ptr<CKfTree[]> mTrees;
    CKfStorePageOps mStorePages;
    CKfPageOps* mPageOps;
};
