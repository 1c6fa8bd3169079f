// Which keys may appear on one program output of a partition: a 6-bit
// mask (bit k = key k + 1), 63 by default. Each partition's transition
// holds four, one per program output, entered in the M/E's registry under
// their own identifiers; the clean-feed mode and the key-stack rebuild
// read the mask every field.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "api/cpi/FrFeature.h"
#include "emem/RegIfaces.h"
#include "emem/RegParamTemplates.h"
#include "nv/NVTextFile.h"

class CEMemPageStore;
class ObjMap;
class ResourceMgr;

class CMEPgmOutKeyEnableList : public CFrFeatureBase, public CRegFeatureIface, public CTextStateIface {
public:
    static constexpr uint16_t kAllKeys = 63;

    // did: the list's own identifier; the mask is entered in the registry
    // under it with the PID given (kPIDMEPgmOutKeyEnables).
    CMEPgmOutKeyEnableList(const CDeviceID& did, ResourceMgr* resourceMgr, ObjMap& registry, uint16_t pid);
    ~CMEPgmOutKeyEnableList() override;
    CMEPgmOutKeyEnableList(const CMEPgmOutKeyEnableList&) = delete;
    CMEPgmOutKeyEnableList& operator=(const CMEPgmOutKeyEnableList&) = delete;

    // The identifier text of its register XML element and copy/swap
    // section (the transition numbers its lists "0" to "3").
    void setIdText(const std::string& text);

    uint16_t getMask() const { return mMask.get(); }
    CRegParamTemplate<uint16_t>& getMaskParam() { return mMask; }
    // The mask takes its register values from the store (once).
    void attach(CEMemPageStore& pages) { mMask.attach(pages); }

    // Each forwarded to the mask.
    void recallFromRequest(const CEMemRecallRequest& request) override { mMask.recallFromRequest(request); }
    void learnRegister(const CEMemLearnRequest& request) override { mMask.learnRegister(request); }
    void recallRegister(const CEMemReg& reg) override { mMask.recallRegister(reg); }
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override { mMask.copyRegister(from, to); }
    void swapWithUserDefault(const CEMemReg& reg) override { mMask.swapWithUserDefault(reg); }
    void swapCurrentWithUserDefault() override { mMask.swapCurrentWithUserDefault(); }
    void workingBuffer(int mode) override { mMask.workingBuffer(mode); }
    // One "RegParam" of the mask.
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    // The mask's value and a line feed; the read skips the rest of the line.
    void writeText(std::ostream& out) override;
    bool readText(std::istream& in) override;

private:
    ObjMap& mRegistry;
    CRegParamTemplate<uint16_t> mMask;
    TextSection mTextSection;
};
