// The small interfaces through which the E-MEM reaches everything that
// keeps values per register: register parameters and register-capable
// features. The E-MEM learns, recalls, copies, swaps and saves registers
// through them without knowing the classes behind; every destructor is
// virtual so that it may destroy an object through any of them.
#pragma once

#include <cstdint>
#include <string>

#include "api/cpi/DeviceID.h"
#include "emem/EMemReg.h"
#include "nv/NVXmlDoc.h"

class CEMemLevel;
class CEMemSublevel;

// Register operations. A feature passes each to its register parameters and
// register-capable parts in an order it fixes.
class CRegOpsIface {
public:
    virtual ~CRegOpsIface() = default;
    virtual void recallFromRequest(const CEMemRecallRequest& request) = 0;
    virtual void learnRegister(const CEMemLearnRequest& request) = 0;
    virtual void recallRegister(const CEMemReg& reg) = 0;
    virtual void copyRegister(const CEMemReg& from, const CEMemReg& to) = 0;
    virtual void swapWithUserDefault(const CEMemReg& reg) = 0;
    virtual void swapCurrentWithUserDefault() = 0;
    // 0 clears the working buffer to defaults, 1 captures the current state
    // into it, any other mode makes it current again.
    virtual void workingBuffer(int mode) = 0;
};

// How a feature's register values appear in the E-MEM files: under its
// register name, saved and loaded with the register XML savers.
class CRegXmlNode {
public:
    CRegXmlNode(const CDeviceID& did, const char* regName)
        : mDID(did), mRegName(regName != nullptr ? regName : "")
    {
    }
    virtual ~CRegXmlNode() = default;
    virtual void writeRegisterXml(CNVXmlNodeRef element) = 0;
    virtual void readRegisterXml(CNVXmlNodeRef element) = 0;

    const CDeviceID& getRegDID() const { return mDID; }
    // For objects whose identifier is known after construction.
    void setXmlNodeDID(const CDeviceID& did) { mDID = did; }
    const std::string& getRegName() const { return mRegName; }
    const std::string& getSecondText() const { return mSecondText; }

protected:
    CDeviceID mDID;
    std::string mRegName;
    std::string mSecondText;
};

// The pair every register-capable feature derives from.
class CRegFeatureIface : public CRegOpsIface, public CRegXmlNode {
public:
    CRegFeatureIface(const CDeviceID& did, const char* regName) : CRegXmlNode(did, regName) {}
    ~CRegFeatureIface() override = default;
};

// Register operations of an owner that stores nothing in registers (yet):
// every operation and both XML node operations do nothing. Iface is the
// register interface the owner answers.
template <class Iface = CRegFeatureIface>
class CRegNoValues : public Iface {
public:
    using Iface::Iface;
    void recallFromRequest(const CEMemRecallRequest&) override {}
    void learnRegister(const CEMemLearnRequest&) override {}
    void recallRegister(const CEMemReg&) override {}
    void copyRegister(const CEMemReg&, const CEMemReg&) override {}
    void swapWithUserDefault(const CEMemReg&) override {}
    void swapCurrentWithUserDefault() override {}
    void workingBuffer(int) override {}
    void writeRegisterXml(CNVXmlNodeRef) override {}
    void readRegisterXml(CNVXmlNodeRef) override {}
};

using CRegFeatureNoValues = CRegNoValues<CRegFeatureIface>;

// The features that form an E-MEM sublevel: what the sublevel asks of its
// owner. The operations other than the sublevel object belong to the E-MEM,
// which gives them their meaning; the defaults are neutral.
class CSublevelFeatureIface : public CRegFeatureIface {
public:
    CSublevelFeatureIface(const CDeviceID& did, const char* regName) : CRegFeatureIface(did, regName) {}
    ~CSublevelFeatureIface() override = default;

    // The feature's sublevel object (a member of the feature).
    virtual CEMemSublevel* getSublevel() = 0;
    // The level the feature's sublevel belongs to, for sublevels that ask
    // their owner; none by default.
    virtual CEMemLevel* getEMemLevel() { return nullptr; }
    // Five operations the sublevel does not call.
    virtual bool sublevelOp03() { return false; }
    virtual void sublevelOp04(uint32_t, uint32_t) {}
    virtual uint32_t sublevelOp05(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
    virtual void sublevelOp06(uint32_t) {}
    virtual void sublevelOp07(uint32_t, uint32_t, uint32_t) {}
    // Whether the feature takes part in E-MEM.
    virtual bool isVisible() { return true; }
    // The sublevel's enable state changed.
    virtual void enableChanged(bool) {}
    virtual void refresh() {}
    // 0-12 global levels, 128 + 16 x M/E + k for an M/E's parts, 208-216 for
    // the external DPM; 255 when the feature's sublevel is part of another
    // feature's level.
    virtual uint16_t getSublevelType() { return kNoSublevelType; }
    virtual uint16_t getSublevelInstance() { return 0; }
    // The display label of the sublevel; empty by default.
    virtual void getLabel(std::string& label) { label.clear(); }
    virtual int getKind() { return 0; }
    // After the sublevel was attached to or detached from its level.
    virtual void levelChanged() {}

    static constexpr uint16_t kNoSublevelType = 255;
};

// Register hook operations: copies between registers of the object's own
// values (or of a whole feature's state).
class CRegParamHook {
public:
    virtual ~CRegParamHook() = default;
    virtual void copyFromRequestSource(const CEMemReg& reg, const CEMemRecallRequest& request) = 0;
    virtual void copyRegisterValue(const CEMemReg& to, const CEMemReg& from) = 0;
    virtual void storeCurrent(const CEMemReg& reg) = 0;
    virtual void updateKeyframes(const CKeyframeRefList& keyframes) = 0;
};
