// The M/E's complex wipes and their pattern generators.
//
// A complex wipe holds the settings of one wipe-pattern generator: pattern,
// positioner, aspect, rotation, texture, pattern mix, repeats, edge
// modulation, split offset, and the partition it belongs to. The HAL reads
// the current values every field; E-MEM keeps them per register in the
// pages of the generator's keyframe sublevel. The generator is the wipe's
// E-MEM face: it owns the sublevel and passes register operations, register
// XML and events on to its wipe.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "emem/DRegParam.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"
#include "emem/RegParamLeaves.h"
#include "emem/CurvePath.h"
#include "emem/EMemSublevel.h"
#include "features/subfeatures/MEPartShell.h"
#include "features/subfeatures/SubFeature.h"

class CFrFeatureME;
class ResourceMgr;

// kPIDMESplitAssign / kPIDMESplitLayeredAssign of a wipe: a wrapping State
// 0-1 (0 the primary partition), every register holding the default;
// counted in the E-MEM memory statistics.
class CWipeSplitAssignParam : public CRegParamTemplateC<int16_t> {
public:
    explicit CWipeSplitAssignParam(uint16_t pid);
};

class CFrFeatureComplexWipe : public CFrSubFeature {
public:
    // The wipe's parameters in the order of the object (the PID names
    // without "kPIDWipe").
    enum eParam {
        kModulationVertLockOn, kModulationVertAmplitude, kModulationVertWaveform, kModulationVertFrequency,
        kAspectOn, kAspectRatio, kRotationOn, kRotationAngle, kRotationMagnitude, kRotationSpeed, kRotationMode,
        kPositionerMode, kPositionerHoriz, kPositionerVert, kPattern, kTextureOn, kTextureHStretch, kTextureVMode,
        kTextureFilterMode, kTextureLengthA, kTextureLengthB, kTextureMixRatio, kTextureSource, kPatternMixOn,
        kPatternMixRatio, kPatternMixMethod, kRepeatsHorzOn, kRepeatsHorizontal, kRepeatsVertOn, kRepeatsVertical,
        kModulationOn, kModulationHorzLockOn, kModulationHorzAmplitude, kModulationHorzFrequency,
        kModulationHorzWaveform, kModulationType, kSplitOffsetOn, kSplitOffsetValue, kNumParams
    };
    // The value path groups, in the order of the object; the summary apart.
    enum eGroup { kGroupAspectRotation, kGroupPositioner, kGroupModulation, kGroupMix, kGroupSplitOffset,
                  kNumValueGroups };
    static constexpr int kNumMemories = 5;
    static constexpr int kNumRegMembers = 1 + kNumValueGroups + kNumParams;
    static constexpr uint16_t kEIDWipeMemoryStore = 135;
    static constexpr uint16_t kEIDWipeMemoryRecall = 136;

    // did: kDIDMEWipeGen (M/E, instance in bits 4-7). Registers its forty
    // parameters (and its path groups theirs) in the M/E's registry and
    // itself as the event target of its identifier.
    CFrFeatureComplexWipe(const CDeviceID& did, const CFrameID& fid, ResourceMgr* resourceMgr, ObjMap& registry,
                          CFrFeatureME* me, uint32_t index);
    ~CFrFeatureComplexWipe() override;

    // The register values live in the store of the generator's sublevel.
    void attachRegisters(CEMemPageStore& pages);

    // Registration, copy/swap actions 1 and 2 and the aspect-ratio change;
    // other op types 7.
    uint32_t processMsg(CFrameMsg& msg) override;
    // Wipe memory store (135) and recall (136) of the slot in the first data
    // word.
    void enjoyEvent(CpiEventData* eventData) override;
    // After a copy or swap: the texture group from the scratch register.
    void recallFromScratch() override;
    // Copy/swap by message: the message's mask, mode 0.
    CopySwapItem copySwapItem(const CFrameMsg& msg) override;

    // format 1 selects 16:9, anything else 4:3; change type 0 switches the
    // ranges only, 1 rescales the positions, 2 resets them.
    void changeAspectRatio(int32_t format, int32_t changeType);
    // The common path type (holds false) or hold of the five value path
    // groups into the summary group; the M/E is told when it changed.
    void syncPathGroup(const bool* holds);
    // A path type (hold 0) or path hold of the wipe changed.
    void pathChange(uint8_t hold);
    uint32_t getPathChangeCount() const { return mPathChanges; }
    // Events addressed to the wipe.
    uint32_t getEventCount() const { return mEvents; }

    // ---- register groups and the header ----
    void recallTextureGroup(CEMemReg reg);
    // Bit 0x10 of the mask: the first part only.
    void recallWipeGroup(CEMemReg reg, const uint16_t* mask);
    // The partition assignments' own register operations (the M/E drives
    // them); a recall of 1003 counts one set.
    CRegOpsIface& splitAssignOps() { return mSplitAssignOps; }
    void saveRegisterHeader(CNVXmlNodeRef node);
    void loadRegisterHeader(CNVXmlNodeRef node);

    // ---- register XML and copy/swap text ----
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    void writeText(std::ostream& out) override;
    bool readText(std::istream& in) override;

    // ---- accessors ----
    CParam& param(eParam p) { return *mParams[p].param; }
    // Typed views (null for a parameter of another kind).
    CRegParamBaseTemplate<bool>* boolParam(eParam p) const { return mParams[p].b; }
    CRegParamBaseTemplate<int16_t>* shortParam(eParam p) const { return mParams[p].s; }
    CRegParamBaseTemplate<float>* floatParam(eParam p) const { return mParams[p].f; }
    CDRegIntrpParamTemplateB<float>& positioner(int axis) { return axis == 0 ? *mPositionerHoriz : *mPositionerVert; }
    // The summary path group (the one the M/E's path table lists).
    CKfPathGroup& getPathGroup() { return mSummaryPathGroup; }
    CKfPathGroup& getValuePathGroup(eGroup g) { return *mPathGroups[g]; }
    CWipeSplitAssignParam& getSplitAssign() { return mSplitAssign; }
    // kPIDMESplitLayeredAssign: the partition serving the wipe in layered
    // split (0 primary, 1 secondary).
    CWipeSplitAssignParam& getLayeredSplitAssign() { return mSplitLayeredAssign; }
    uint32_t getIndex() const { return mInstance; }
    CFrFeatureME* getME() const { return mOwnerME; }
    // The PIDs in the order of registration (and of register XML, recall and
    // the wipe memories), the two assignments last.
    static const std::array<uint16_t, kNumParams + 2>& registrationOrder();

private:
    struct CParamSlot {
        CParam* param = nullptr;
        CRegOpsIface* ops = nullptr;
        CRegParamBaseTemplate<bool>* b = nullptr;
        CRegParamBaseTemplate<int16_t>* s = nullptr;
        CRegParamBaseTemplate<float>* f = nullptr;
        // "RegParam", "RegIntrp" or "DRegIntrp".
        uint8_t xmlKind = 0;
    };
    struct CMemory {
        bool b[kNumParams] = {};
        int16_t s[kNumParams] = {};
        float f[kNumParams] = {};
    };
    // The partition assignments' register operations (a recall takes the
    // stored value unlimited; from 1003 it counts one set, from any other
    // register it clears the set state). Their XML is the register header.
    class CSplitAssignOps : public CRegMemberList {
    public:
        CSplitAssignOps(const CDeviceID& did, CWipeSplitAssignParam& assign, CWipeSplitAssignParam& layered);
        void writeRegisterXml(CNVXmlNodeRef) override {}
        void readRegisterXml(CNVXmlNodeRef) override {}

    private:
        CRegOpsIface* mMembers[2];
    };

    void buildParams();
    // The register node's members in order: path groups by group, the 38
    // parameters with their element tags by param.
    template <class Group, class Param>
    void forEachXmlMember(Group&& group, Param&& param);
    void recallParam(eParam p, const CEMemReg& reg) { mParams[p].ops->recallRegister(reg); }
    void writeValue(std::ostream& out, eParam p, char separator);
    bool readValue(std::istream& in, eParam p);
    // Which groups the copy/swap record asks for.
    bool textureGroupAsked(bool reading) const;
    bool wipeGroupAsked(bool reading) const;

    CWipeSplitAssignParam mSplitAssign;
    CWipeSplitAssignParam mSplitLayeredAssign;
    CSplitAssignOps mSplitAssignOps;
    uint32_t mInstance;
    CKfPathGroup mSummaryPathGroup;
    std::array<std::unique_ptr<CKfPathGroup>, kNumValueGroups> mPathGroups;
    std::array<std::unique_ptr<CParam>, kNumParams> mOwned;
    std::array<CParamSlot, kNumParams> mParams{};
    CDRegIntrpParamTemplateB<float>* mPositionerHoriz = nullptr;
    CDRegIntrpParamTemplateB<float>* mPositionerVert = nullptr;
    std::array<CRegOpsIface*, kNumRegMembers> mRegMembers{};
    std::array<CMemory, kNumMemories> mWipeMemories{};
    ObjMap& mOwnerObjMap;
    CFrFeatureME* mOwnerME;
    uint32_t mPathChanges = 0;
    uint32_t mEvents = 0;
};

class CFrFeatureComplexWipeGen : public CMEPartShell {
public:
    // did: kDIDMEComplexWipeGen (M/E, instance); at its wipe's tier. The
    // wipe's register values are kept in the generator's sublevel.
    CFrFeatureComplexWipeGen(const CDeviceID& did, const CFrameID& fid, ResourceMgr* resourceMgr, ObjMap& registry,
                             CFrFeatureComplexWipe* wipe);

    CFrFeatureComplexWipe* getWipe() const { return mWipe; }
    CEMemSublevelKfsByOwner& getSublevel() { return mSublevel; }
    CSublevelFeatureIface& getEMemPart() { return mEMemPart; }

    // IOC ready to the sublevel; anything else is not ours (7).
    uint32_t processMsg(CFrameMsg& msg) override;
    void enjoyEvent(CpiEventData* eventData) override;
    // The sublevel's suite assignment, unless the work buffer has no
    // sublevel type (then 255 and nothing happens).
    uint32_t suiteAssign(uint32_t suite);
    uint32_t suiteRelease(uint32_t suite);
    void assignSuite(uint32_t suite) override;
    void releaseSuite(uint32_t suite) override;

    // 132 + 16 w for work buffers 0-4, 216 on the external DPM, else 255.
    uint16_t getSublevelId() const;
    // "MEwb:<M/E+1> log:<wb+1> Wipe<n>" or "EDPM<n> Wipe<n>".
    void getLevelLabel(std::string& label) const;
    // The level of the partition the M/E assigns to the wipe.
    CEMemLevel* getLevel() const;
    // Not an M/E bank feature on M/E number 4.
    bool isMEBankFeature() const;
    uint32_t getPairIndex() const { return (getDID().getIDValue() >> 4) & 0xFu; }

private:
    class CEMemPart : public CSublevelFeatureIface {
    public:
        CEMemPart(CFrFeatureComplexWipeGen& gen, const CDeviceID& did);
        void recallFromRequest(const CEMemRecallRequest& request) override;
        void learnRegister(const CEMemLearnRequest& request) override;
        void recallRegister(const CEMemReg& reg) override;
        void copyRegister(const CEMemReg& from, const CEMemReg& to) override;
        void swapWithUserDefault(const CEMemReg& reg) override;
        void swapCurrentWithUserDefault() override;
        // Modes 0, 1, 2 and 5 only.
        void workingBuffer(int mode) override;
        void writeRegisterXml(CNVXmlNodeRef element) override;
        void readRegisterXml(CNVXmlNodeRef element) override;
        CEMemSublevel* getSublevel() override { return &mGen.mSublevel; }
        CEMemLevel* getEMemLevel() override { return mGen.getLevel(); }
        bool isVisible() override { return mGen.isMEBankFeature(); }
        uint16_t getSublevelType() override { return mGen.getSublevelId(); }
        void getLabel(std::string& label) override { mGen.getLevelLabel(label); }

    private:
        CFrFeatureComplexWipeGen& mGen;
    };

    CFrFeatureME* ownerME() const;

    CEMemPart mEMemPart;
    CFrFeatureComplexWipe* mWipe;
    CEMemSublevelKfsByOwner mSublevel;
};
