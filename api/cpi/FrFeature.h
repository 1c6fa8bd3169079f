// The addressable objects: every object that a message can reach has a
// device identifier, a frame identifier (its place in the object tree) and a
// mailbox. Containers add a registry of their parameters, event objects and
// lists and the handlers that apply panel sets, list changes and events to
// them; the XML base adds what the NV files store it under.
#pragma once

#include <cstdint>
#include <string>

#include "api/cpi/AppObj.h"
#include "api/cpi/DeviceID.h"
#include "api/cpi/FrameID.h"
#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "nv/NVXmlDoc.h"

class CConsoleIO;

// The one operation through which a parent hands a message to a child
// without knowing its class.
class CIOCMailBox {
public:
    // "ERROR: CIOCMailBox::deliver() called with no defined ops"; 5.
    virtual uint32_t deliver(CFrameMsg& msg);

protected:
    CIOCMailBox() = default;
    ~CIOCMailBox() = default;
};

// Saving and loading an object's state under one element of the NV XML
// document.
class CXmlStateIface {
public:
    virtual void writeXml(CNVXmlNodeRef element) = 0;
    virtual void readXml(CNVXmlNodeRef element) = 0;

protected:
    CXmlStateIface() = default;
    ~CXmlStateIface() = default;
};

class CFrFeatureBase : public CAppObj, public CIOCMailBox {
public:
    // At the root of the tree.
    explicit CFrFeatureBase(const CDeviceID& did);
    // At the given place (tiers, depth and flag copied).
    CFrFeatureBase(const CDeviceID& did, const CFrameID& fid);
    ~CFrFeatureBase() override;

    // A line end, the identity and "Other Feature Tests not supported for
    // this feature"; true.
    virtual bool runFeatureTests(CConsoleIO& console);
    // The tier this object routes on: its depth + 1.
    virtual uint16_t getTierDepth() const;
    // "ERROR: <name>::deliver() called with no defined ops"; 6.
    virtual uint32_t processMsg(CFrameMsg& msg);
    // Answers the register message with this object's device identifier; 1.
    virtual uint32_t processRegister(CFrameMsg& msg);
    // After a copy/swap load: recall from the scratch register; nothing by
    // default.
    virtual void recallFromScratch();

    // "ERROR: <name>::deliver() called with no defined ops"; 5.
    uint32_t deliver(CFrameMsg& msg) override;

    CDeviceID getDID() const { return mDID; }
    const CFrameID& getFrameID() const { return mFrameID; }
    // "Device ID: 0x<hex>\t FrameID: <tier 0>.<tier 1>...<tier depth>\n".
    bool printIdentity(CConsoleIO& console) const;

protected:
    CDeviceID mDID;
    CFrameID mFrameID;
};

class CFrFeatureContainer : public CFrFeatureBase {
public:
    CFrFeatureContainer(const CDeviceID& did, const CFrameID& fid);
    ~CFrFeatureContainer() override;

    virtual ObjMap& getObjMap();
    // A panel set on a registered parameter (PID of the set data, the
    // message's target): 1 when applied, 8 when nothing is registered
    // (silently), 0 for missing data or a token that is no set command
    // (both printed).
    virtual uint32_t setParamValue(CFrameMsg& msg);
    // A list change through the registry: 1 when applied, else 0 (missing
    // data printed).
    virtual uint32_t setListValue(CFrameMsg& msg);
    // An event through the registry: 11 when an event object took it, else 0
    // (missing data printed).
    virtual uint32_t enjoyEvent(CFrameMsg& msg);
    using CAppObj::enjoyEvent;
    // The get-event-object operation: the event object registered under the
    // message's target as the directory resolved it, not under the event's
    // own identifier, which keeps what the panel sent (a suite's panel names
    // a unit of its suite by the identifier its view gives it): 1 with the
    // object in the message, else 0.
    uint32_t answerEventObject(CFrameMsg& msg);

protected:
    ObjMap mObjMap;
};

class CFrFeatureXmlBase : public CFrFeatureBase, public CXmlStateIface {
public:
    // An empty ID text becomes the device identifier in lower-case
    // hexadecimal without prefix or leading zeros.
    CFrFeatureXmlBase(const CDeviceID& did, const std::string& typeName, const std::string& idText);
    CFrFeatureXmlBase(const CDeviceID& did, const CFrameID& fid, const std::string& typeName,
                      const std::string& idText);
    ~CFrFeatureXmlBase() override;

    // Nothing to store at this level.
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

    const std::string& getTypeName() const { return mTypeName; }
    const std::string& getIDText() const { return mIDText; }
    // Owners number their members before a save or load.
    void setIDText(const std::string& text) { mIDText = text; }

protected:
    std::string mTypeName;
    std::string mIDText;
};

namespace frfeature {

// The ID text rule of the stored objects: the given text, or the device
// identifier's hexadecimal digits when it is empty.
std::string idTextOrHex(const std::string& idText, const CDeviceID& did);
// The name of an object's own mutex: the prefix, "Mutex" and the device
// identifier's value in lower-case hexadecimal ("SysConfigMutex62000000").
std::string mutexName(const char* prefix, const CDeviceID& did);

}  // namespace frfeature
