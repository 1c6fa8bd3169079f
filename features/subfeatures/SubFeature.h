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

class CFrSubFeature : public CFrFeatureBase, public CRegMemberList, public CTextStateIface {
public:
    CFrSubFeature(const char* name, const char* regName, const CDeviceID& did, const CFrameID& fid);

    const std::string& getIdText() const { return mTextSection.description; }
    void setIdText(const std::string& text);

    // A leaf: tier 0 to processMsg, anything past it answers 4.
    uint32_t deliver(CFrameMsg& msg) override;
    // Registration and the copy/swap actions 1 and 2; other actions 0,
    // other op types 7 with the "un-supported optype." line.
    uint32_t processMsg(CFrameMsg& msg) override;

protected:
    // Around a copy/swap save or load that has its stream (notifications).
    virtual void beforeCopySwap(const CFrameMsg&, bool /*load*/) {}
    virtual void afterCopySwap(const CFrameMsg&, bool /*load*/) {}
    // The record a copy/swap message hands the text state: the message's
    // mask, the action as the mode and its two words.
    virtual CopySwapItem copySwapItem(const CFrameMsg& msg);

private:
    uint32_t copySwap(CFrameMsg& msg, bool load);

    TextSection mTextSection;
};
