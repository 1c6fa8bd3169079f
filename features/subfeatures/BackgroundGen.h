// One of the frame's two background generators: a matte colour, or a wash
// between two, with an optional rotating wipe texture over it. A container
// with its own registry holding every member's parameters (tier 1 the wash
// generator, 2 the matte generator, 3 the E-MEM sublevel "BkgdGen"); its own
// path group summarises the path settings of colour 0, the wash and the
// wipe. Panel sets run under the generator's mutex with that summary; the
// HAL reads the values each field without it. A suite takes the generator
// into use by a suite assignment.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include "api/cpi/FrFeature.h"
#include "emem/RegIfaces.h"
#include "emem/CurvePath.h"
#include "emem/EMemSublevel.h"
#include "features/subfeatures/FrFMatteGen.h"
#include "features/subfeatures/FrFWashGen.h"
#include "features/subfeatures/FrFeatureBkgdWipeGen.h"
#include "nv/NVTextFile.h"

class CFrFeatureTextureMem;
class CMutex;

class BackgroundGen : public CFrFeatureContainer, public CSublevelFeatureIface, public CTextStateIface {
public:
    static constexpr uint16_t kSublevelType = 5;
    static constexpr int kNumPathGroups = 3;
    static constexpr uint16_t kNumChildTiers = 4;

    // did: kDIDBkgdGen with the generator index in bits 0-3.
    BackgroundGen(const CDeviceID& did, const CFrameID& fid);
    ~BackgroundGen() override;
    BackgroundGen(const BackgroundGen&) = delete;
    BackgroundGen& operator=(const BackgroundGen&) = delete;

    uint32_t deliver(CFrameMsg& msg) override;
    // 1, 3 (under the mutex, then the path summary), 4, 5, 6, 8 (the
    // registry's event objects), 9, 17, 18, 20; any other type 7.
    uint32_t processMsg(CFrameMsg& msg) override;
    // The pending recalls from the scratch register, each once.
    void recallFromScratch() override;

    // ---- E-MEM: path group, wipe, wash, matte ----
    void recallFromRequest(const CEMemRecallRequest& request) override;
    void learnRegister(const CEMemLearnRequest& request) override;
    void recallRegister(const CEMemReg& reg) override;
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override;
    void swapWithUserDefault(const CEMemReg& reg) override;
    void swapCurrentWithUserDefault() override;
    // Modes 0, 1, 2 and 5 only.
    void workingBuffer(int mode) override;
    // "BkgdGenWipe", "WashGen", "MatteGen", "KF_PathGrp".
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    CEMemSublevel* getSublevel() override { return &mSublevel; }
    uint16_t getSublevelType() override { return kSublevelType; }
    // The logical number l.
    uint16_t getSublevelInstance() override { return uint16_t(getLogicalNumber()); }
    // "BkgdGen wb:<g + 1> log:<l + 1>".
    void getLabel(std::string& label) override;

    // ---- copy/swap text (mode word: bit 0 wash-on and wash, bits 2/3 the
    // colours, bit 1 the wipe) ----
    void writeText(std::ostream& out) override;
    bool readText(std::istream& in) override;

    uint32_t getGeneratorIndex() const { return CFrFeatureBase::getDID().getIDValue() & 0xFu; }
    // Bits 0-3 of the logical identifier the directory records (0 without).
    uint32_t getLogicalNumber() const;

    CKfPathGroup& getPathGroup() { return mPathGroup; }
    CFrFWashGen& getWashGen() { return mWashGen; }
    CFrFMatteGen& getMatteGen() { return mMatteGen; }
    CFrFeatureBkgdWipeGen& getWipeGen() { return mWipeGen; }
    CFrFeatureTextureMem& getTextureMem() { return *mTextureMem; }
    CEMemSublevelKfsByMap& getBkgdSublevel() { return mSublevel; }
    uint32_t getAssignedSuite() const { return mAssignedSuite; }
    bool isReleased() const { return mReleased; }
    bool isWashPending() const { return mWashPending; }
    bool isWipePending() const { return mWipePending; }
    bool isWashOnPending() const { return mWashOnPending; }
    bool areColoursPending() const { return mColoursPending; }

    // One row per custom action the generator answers (others: 0).
    struct CAction {
        int16_t mCode;
        uint32_t (BackgroundGen::*mRun)(CFrameMsg& msg);
    };

private:
    static const CAction kActions[];

    template <class Op>
    void forEachRegMember(Op&& op);
    uint32_t setUnderMutex(CFrameMsg& msg);
    void updatePathType();
    void updatePathHold();

    uint32_t copySwapOrColour(CFrameMsg& msg);
    uint32_t washOnLine(CFrameMsg& msg);
    uint32_t washOnRead(CFrameMsg& msg);
    uint32_t washSave(CFrameMsg& msg);
    uint32_t washLoad(CFrameMsg& msg);
    uint32_t wipeSave(CFrameMsg& msg);
    uint32_t wipeLoad(CFrameMsg& msg);
    uint32_t recallWashOn(CFrameMsg& msg);
    uint32_t recallWash(CFrameMsg& msg);
    uint32_t recallWipe(CFrameMsg& msg);

    void saveWash(std::ostream& out);
    void loadWash(std::istream& in);
    void recallPendingWashOn();
    void recallPendingWash();
    void recallPendingWipe();

    // Suites 0 and 1 only (one line for any other).
    bool checkSuite(uint32_t suite, const char* what) const;
    uint32_t suiteAssign(CFrameMsg& msg);
    uint32_t suiteRelease(CFrameMsg& msg);
    uint32_t iocReady(CFrameMsg& msg);

    TextSection mTextSection;
    CKfPathGroup mPathGroup;
    CFrFWashGen mWashGen;
    CFrFMatteGen mMatteGen;
    CFrFeatureBkgdWipeGen mWipeGen;
    CEMemSublevelKfsByMap mSublevel;
    std::unique_ptr<CFrFeatureTextureMem> mTextureMem;
    CIOCMailBox* mChildren[kNumChildTiers];
    CKfPathGroup* mPathGroups[kNumPathGroups];
    std::unique_ptr<CMutex> mMutex;
    uint32_t mAssignedSuite = 0;
    bool mReleased = true;
    bool mWashPending = false;
    bool mWipePending = false;
    bool mWashOnPending = false;
    bool mColoursPending = false;
};
