// A source of the system configuration (1 to 146): its name, its video and
// key inputs, how its key is treated and what kind of device feeds it. As a
// crosspoint its video input and key input carry it, and tally counts its
// own number. Every parameter is registered in the configuration's registry
// under the source's device identifier, so panel sets, queries and
// subscriptions reach them; the sets with side effects come to the owning
// object.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"
#include "config/XptBus.h"

class CFrameMsg;
class CKeyedListObj;
class CRouterDestinationQuery;

// What the sources reach outside themselves: the object tree, the IOC-ready
// state, the scalers' names and the engineering-source list. The system
// configuration gives its own; a source without links sends nothing.
class CSourceLinks {
public:
    virtual uint32_t deliverToTree(CFrameMsg& msg) = 0;
    virtual bool isIOCReady() = 0;
    virtual void makeInputName(uint16_t input, uint16_t source) = 0;
    virtual CKeyedListObj* getEngSourceList() = 0;

protected:
    ~CSourceLinks() = default;
};

// Key type values of kPIDSourceKeyType.
enum eSourceKeyType : int16_t { kSourceNone = 0, kSourceChroma = 1, kSourceLum = 2 };
const char* getSourceKeyTypeName(int16_t keyType);

// The physical input that carries the source's video.
class CSourceVideo : public CFrFeatureXmlBase {
public:
    CSourceVideo(const CDeviceID& did, ObjMap& registry, uint16_t sourceID, CSourceLinks* links);
    ~CSourceVideo() override;

    // The input parameter's set, then the scaler fed by it is renamed; 0.
    uint16_t setAbs(CPISetData* setData) override;
    uint16_t setRel(CPISetData* setData) override;
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

    CParamUInt16& getInputParam() { return mVideoInput; }

private:
    uint16_t apply(CPISetData* setData, bool absolute);

    ObjMap& mRegistry;
    CSourceLinks* mLinks;
    CParamUInt16 mVideoInput;
    uint16_t mSource;
};

// The input that carries the source's key signal and how the key is treated.
class CSourceKey : public CFrFeatureXmlBase {
public:
    CSourceKey(const CDeviceID& did, ObjMap& registry, uint16_t sourceID, CSourceLinks* links);
    ~CSourceKey() override;

    uint16_t setAbs(CPISetData* setData) override;
    uint16_t setRel(CPISetData* setData) override;
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

    CParamUInt16& getKeyInputParam() { return mKeyInput; }
    CParamState& getKeyTypeParam() { return mKeyType; }
    int16_t getKeyType() const { return mKeyType.get(); }
    CParamSPercent& getClipHiParam() { return mClipHi; }
    CParamSPercent& getClipLoParam() { return mClipLo; }
    // Through the range rule, counting the set; no message.
    void setKeyInput(uint16_t input) { mKeyInput.set(input); }
    void setKeyType(int16_t type) { mKeyType.set(type); }
    // "mKeyInput = 0x%08x, mKeyType = %s(%d).", one line.
    void printKeySettings();

private:
    uint16_t apply(CPISetData* setData, bool absolute);

    ObjMap& mRegistry;
    CSourceLinks* mLinks;
    CParamUInt16 mKeyInput;
    CParamState mKeyType;
    CParamUInt16 mKeyTiming;
    CParamSPercent mClipHi;
    CParamSPercent mClipLo;
    uint16_t mSource;
};

// The router settings of a source: the destination that carries it.
class CRouterType : public CFrFeatureXmlBase {
public:
    CRouterType(const CDeviceID& did, ObjMap& registry);
    ~CRouterType() override;

    // The router control feature, which takes the destination queries;
    // none: a query does nothing.
    static void setLogicalRouter(CRouterDestinationQuery* router);

    // The destination name, stored whole, then queried with the router. A
    // name with a control byte would cut or add a router command: refused
    // (printed), nothing stored or queried. 0.
    uint16_t setAbs(CPISetData* setData) override;
    void queryDestination();
    std::string getDestinationName() const { return mDestinationName.get(); }
    std::string getRMemSourcePreview() const { return mRMemSourcePreview.get(); }
    void setRMemSourcePreview(const std::string& text) { mRMemSourcePreview.setValueLocked(text); }
    CParamString& getDestinationNameParam() { return mDestinationName; }
    CParamString& getRMemSourcePreviewParam() { return mRMemSourcePreview; }
    CParamBool& getDestinationErrorParam() { return mDestinationError; }
    bool isExternalDevice() const { return mExternalDevice.load(std::memory_order_relaxed); }
    void setExternalDevice(bool external) { mExternalDevice.store(external, std::memory_order_relaxed); }

    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

    // True when every byte is printable (no byte below 0x20, none 0x7F).
    static bool isPrintableName(const std::string& name);

private:
    ObjMap& mRegistry;
    CParamString mDestinationName;
    CParamString mRMemSourcePreview;
    CParamBool mDestinationError;
    std::atomic<bool> mExternalDevice{false};
    static std::atomic<CRouterDestinationQuery*> sLogicalRouter;
};

// The DVE settings of a source.
class CDveType : public CFrFeatureXmlBase {
public:
    CDveType(const CDeviceID& did, ObjMap& registry);
    ~CDveType() override;
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

private:
    ObjMap& mRegistry;
    CParamState mDeviceNumber;
    CParamState mChannel;
};

// The machine-control settings of a source: the logical source machine
// (1 to 38) that serves it and the machine's status text.
class CMachineControlType : public CFrFeatureXmlBase {
public:
    CMachineControlType(const CDeviceID& did, ObjMap& registry, uint16_t source, CSourceLinks* links);
    ~CMachineControlType() override;

    uint16_t setAbs(CPISetData* setData) override;
    // kPIDOstrelaID while kPIDMachineControl is 1, 2 or 3; else 0.
    uint16_t getMachineNumber() const;
    // The status text, also into the source's engineering item.
    void setDeviceStatus(const std::string& text);
    // Machine and mode 0, each change counted; no message.
    void clearAssignment();
    // Tells the source machine pool that machine m serves source n (0 none).
    void assignMachineToSource(uint16_t machine, uint16_t source);

    CParamState& getMachineControlParam() { return mMachineControl; }
    CParamUInt16& getMachineIDParam() { return mMachineID; }
    CParamString& getDeviceStatusParam() { return mDeviceStatus; }

    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

private:
    ObjMap& mRegistry;
    CSourceLinks* mLinks;
    uint16_t mSource;
    CParamState mMachineControl;
    CParamUInt16 mMachineID;
    CParamString mDeviceStatus;
};

// How the source reaches the switcher: 0 through the router, 1 machine
// controlled, 2 an M/E re-entry, 6 an external DPM output, 3 otherwise.
class CSourceInputType : public CFrFeatureXmlBase {
public:
    CSourceInputType(const CDeviceID& did, ObjMap& registry, CSourceLinks* links);
    ~CSourceInputType() override;

    CRouterType& getRouterType() { return mRouterType; }
    CDveType& getDveType() { return mDveType; }
    CMachineControlType& getMachineControlType() { return mMachineControlType; }
    CParamState& getInputTypeParam() { return mInputType; }
    int16_t getInputType() const { return mInputType.get(); }

    // kPIDSourceInputType: releases the machine of a machine-controlled
    // source, moves the router source's TD assignability, keeps the
    // engineering item and flags the source changed.
    uint16_t setAbs(CPISetData* setData) override;
    // Op 21 to the resource manager, only once the system is IOC-ready.
    void setTDAssignable(bool assignable);
    void updateTDAssignable() { setTDAssignable(getInputType() == 0); }
    // The machine found for the source's router source name (the name is
    // not used): the old machine is released, the new one assigned.
    void assignMachine(const std::string& name, uint16_t machine, int16_t machineControl, bool external);
    // The input type into the source's engineering item.
    void writeItemKind(int16_t kind);

    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

private:
    ObjMap& mRegistry;
    CSourceLinks* mLinks;
    CParamState mInputType;
    CRouterType mRouterType;
    CDveType mDveType;
    CMachineControlType mMachineControlType;
    uint16_t mSource;
};

class CSources : public CFrFeatureXmlBase, public CXptBus {
public:
    static constexpr uint16_t kNumSources = 146;
    static constexpr size_t kMaxNameLength = 30;

    // The hardware input that carries source n by default: n for the
    // external inputs, the internal sources by their table.
    static uint16_t getDefaultInputNumber(uint16_t source);

    // Source n (the device identifier's low bits) at its tier; sourceID 1 to
    // 96 is an external source, whose names and inputs are settable.
    CSources(const CDeviceID& did, const CFrameID& fid, const std::string& defaultName,
             const std::string& defaultEbsName, uint16_t sourceID, uint16_t keySourceID, ObjMap& registry,
             CSourceLinks* links = nullptr);
    ~CSources() override;

    uint16_t getSourceNumber() const { return mSource; }
    bool isExternal() const { return mExternal; }
    // The crosspoint's answers, read by the field task: relaxed loads.
    uint16_t getVideoInput(CSystemConfig*) override { return mSourceVideo.getInputParam().get(); }
    uint16_t getKeyInput(CSystemConfig*) override { return mSourceKey.getKeyInputParam().get(); }
    uint16_t getVideoSource() override { return mSource; }
    uint16_t getKeySource() override { return mSource; }

    CParamString& getSourceNameParam() { return mSourceName; }
    CParamBool& getShapedParam() { return mShaped; }
    CParamUInt16& getGangSelectParam() { return mGangSelect; }
    CParamString& getEbsRouterNameParam() { return mEbsRouterName; }
    CSourceVideo& getSourceVideo() { return mSourceVideo; }
    CSourceKey& getSourceKey() { return mSourceKey; }
    CSourceInputType& getSourceInputType() { return mSourceInputType; }
    bool getOnAir() const { return mOnAir.get(); }
    void setOnAir(bool onAir) { mOnAir.set(onAir); }
    void setShaped(bool shaped) { mShaped.set(shaped); }
    // Key type 2 (luminance) when the flag is set, else 0 (none).
    void setKeyInputAndType(uint16_t keyInput, uint8_t flag);
    bool hasKeyType() const { return getKeyType() != 0; }
    int16_t getKeyType() const { return mSourceKey.getKeyType(); }
    bool getFixedLinearClip(float* hi, float* lo);
    uint16_t toggleGangSelect();
    void setNotInGang() { mGangSelect.set(1); }
    void clearGangSelect() { mGangSelect.set(0); }
    void setMachineDeviceStatus(const std::string& text);
    void releaseMachineControl();
    void updateTDAssignable() { mSourceInputType.updateTDAssignable(); }
    // kPIDVideoAspect: 0 follows the system, 1 and 2 the source's own.
    CParamState& getVideoAspectParam() { return mVideoAspect; }
    int16_t getVideoAspect() const { return mVideoAspect.get(); }

    // The name (cut to 30), the EBS router name, the gang status and the
    // shaped flag; another PID is a programming error (3).
    uint16_t setAbs(CPISetData* setData) override;
    uint32_t deliver(CFrameMsg& msg) override;
    // Register and the custom actions 0 to 5.
    uint32_t processMsg(CFrameMsg& msg) override;
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

private:
    void renameInputs();

    ObjMap& mRegistry;
    CSourceLinks* mLinks;
    uint16_t mSource;
    bool mExternal;
    CParamString mSourceName;
    CParamBool mShaped;
    CParamBool mOnAir;
    CParamUInt16 mGangSelect;
    CSourceVideo mSourceVideo;
    CSourceKey mSourceKey;
    CSourceInputType mSourceInputType;
    CParamString mEbsRouterName;
    CParamState mVideoAspect;
};

// The sources as the M/Es, machine control and the start-up's reports reach
// them: through the resource manager's system configuration. Each answers
// false when there is none.
class ResourceMgr;
class SourceConfigAccess {
public:
    explicit SourceConfigAccess(ResourceMgr* router) : mRouter(router) {}
    bool setKeyInputAndType(uint16_t source, uint16_t keyInput, uint8_t flag);
    bool releaseMachineControl(uint16_t source);
    bool clearGangSelect(uint16_t source);
    // Custom action 5 to the source; the delivery's result.
    uint32_t requestKeyReport(uint16_t source);

private:
    ResourceMgr* mRouter;
};
