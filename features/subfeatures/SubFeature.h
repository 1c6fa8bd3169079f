// The common shape of the leaf sub-features: a feature of the object tree
// whose register members take part in its owner's E-MEM operations and
// register XML, and whose state copy/swap writes as a text section headed
// by its register name and its identifier text (the device identifier in
// lower-case hex unless set otherwise).
#pragma once

#include <cstdint>
#include <string>

#include "api/cpi/FrFeature.h"
#include "emem/EMemXml.h"
#include "nv/NVTextFile.h"

class CFrSubFeature;

// The forms of processMsg the sub-features share; each feature names its
// own. Register form (nothing set): op type 1 registers, any other type
// answers 7 with the "un-supported optype." line. Copy/swap form: custom
// actions 1 and 2 save and load the feature's state text, other actions 0.
// Keyframed form: op type 20 (IOC ready) goes to the sublevel, whose answer
// is returned. Container form: 3 and 4 are the container's sets, 5 and 6
// answer the registry's parameter and list objects, and any type the form
// does not take answers 0 silently.
struct CSubFeatureMsgForm {
    CFrSubFeature* mCopySwap = nullptr;
    CIOCMailBox* mSublevel = nullptr;
    CFrFeatureContainer* mContainer = nullptr;
};
uint32_t processSubFeatureMsg(CFrFeatureBase& feature, CFrameMsg& msg, const CSubFeatureMsgForm& form);

// An owning M/E's numbers for sublevel types and labels: its own (bits
// 0-3 of its identifier) and its logical one (bits 0-3 of the identifier
// the resource manager maps it to; its own while none is recorded).
uint32_t meNumberOf(const CFrFeatureBase& me);
uint32_t logicalMENumberOf(const CFrFeatureBase& me);

class CFrSubFeature : public CFrFeatureBase, public CRegMemberList, public CTextStateIface {
public:
    CFrSubFeature(const char* name, const char* regName, const CDeviceID& did, const CFrameID& fid);

    const std::string& getIdText() const { return mTextSection.description; }
    void setIdText(const std::string& text);

    // A leaf: tier 0 to processMsg, anything past it answers 4.
    uint32_t deliver(CFrameMsg& msg) override;
    // The copy/swap form (keyframed once a sublevel is set).
    uint32_t processMsg(CFrameMsg& msg) override;
    // Custom action 1 (save) or 2 (load) with its stream: the feature
    // answers itself, 1. Without the stream, or another action: 0, nothing
    // touched.
    uint32_t copySwapAction(CFrameMsg& msg);

protected:
    // The keyframed form: IOC-ready messages go to the sublevel.
    void setSublevel(CIOCMailBox* sublevel) { mMsgForm.mSublevel = sublevel; }

    // Around a copy/swap save or load that has its stream (notifications).
    virtual void beforeCopySwap(const CFrameMsg&, bool /*load*/) {}
    virtual void afterCopySwap(const CFrameMsg&, bool /*load*/) {}
    // The record a copy/swap message hands the text state: the message's
    // mask, the action as the mode and its two words.
    virtual CopySwapItem copySwapItem(const CFrameMsg& msg);

private:
    uint32_t copySwap(CFrameMsg& msg, bool load);

    TextSection mTextSection;
    CSubFeatureMsgForm mMsgForm;
};
