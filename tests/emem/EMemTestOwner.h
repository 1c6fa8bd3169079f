// A sublevel owner that records what its sublevel asks of it, and keeps one
// text value per register page for the XML round trips.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "emem/RegIfaces.h"
#include "emem/EMemPage.h"
#include "nv/NVParamXml.h"

// Most callbacks only append to a public vector or bump a counter, which a test reads afterwards
// and may clear between steps. Learning also acts: an attach request remembers the page store and
// member index, and a later reset writes the default value through them, so the attach has to come
// first. The XML callbacks take their register from the global target, which must be set before
// they run.
class RecordingOwner : public CSublevelFeatureIface {
public:
    RecordingOwner() : CSublevelFeatureIface(CDeviceID(0x03000010u), "Recorder") {}

    // Page in the upper 16 bits, register in the lower: page 1, register 7 gives 0x10007. On page
    // 0 the key equals the register number.
    static uint32_t key(const CEMemReg& reg) { return uint32_t(reg.mPage) << 16 | reg.mRegister; }

    void recallFromRequest(const CEMemRecallRequest&) override { ++recalls; }
    void learnRegister(const CEMemLearnRequest& op) override
    {
        ops.push_back(op);
        if (op.mCode == CEMemLearnRequest::kAttach && op.mStoreArg.mStore != nullptr) {
            CEMemPageStore& store = *op.mStoreArg.mStore;
            mStore = &store;
            mIndex = store.attach(kMemberU16);
            // With overflow set, 65536 further members are attached, more than a 16-bit index can
            // number; the 32-bit counter lets the loop end. mIndex keeps the first member's index.
            for (uint32_t i = 0; overflow && i <= UINT16_MAX; ++i) store.attach(kMemberU16);
        } else if (op.mCode == CEMemLearnRequest::kResetWorkingBuffer && mStore != nullptr) {
            *mStore->writableMember<uint16_t>(CEMemReg{kRegWorkingBuffer, 0}, mIndex) = defaultValue;
        }
    }
    void recallRegister(const CEMemReg& reg) override { recalled.push_back(reg); }
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override
    {
        copies.emplace_back(from.mRegister, to.mRegister);
    }
    void swapWithUserDefault(const CEMemReg&) override {}
    void swapCurrentWithUserDefault() override {}
    void workingBuffer(int mode) override { workingBufferModes.push_back(mode); }
    void writeRegisterXml(CNVXmlNodeRef element) override
    {
        writeModes.push_back(gRegisterTarget.mMode);
        // A register without a stored value gets an empty entry here, since operator[] inserts
        // one.
        ParamBasicXML param("V", "dAdt", values[key(gRegisterTarget.getRegRef())]);
        writeParamBasicXML(element, param);
    }
    void readRegisterXml(CNVXmlNodeRef element) override
    {
        // Recorded before the null check, so a null element still counts as a read but leaves the
        // values unchanged.
        reads.push_back(gRegisterTarget.getRegRef());
        ParamBasicXML param("V", "dAdt", "");
        if (!element.isNull()) {
            xmlReadParamNode(element, param);
            values[key(gRegisterTarget.getRegRef())] = param.value;
        }
    }
    CEMemSublevel* getSublevel() override { return nullptr; }
    CEMemLevel* getEMemLevel() override { return level; }
    bool isVisible() override { return visible; }
    void enableChanged(bool enabled) override { enableChanges.push_back(enabled); }
    uint16_t getSublevelType() override { return uint16_t(type); }
    int getKind() override { return kind; }
    void getLabel(std::string& text) override { text = label; }
    void levelChanged() override { ++levelChanges; }

    std::vector<CEMemLearnRequest> ops;
    std::vector<CEMemReg> recalled;
    std::vector<CEMemReg> reads;
    std::vector<std::pair<uint16_t, uint16_t>> copies;
    std::vector<int> workingBufferModes;
    std::vector<uint32_t> writeModes;
    std::vector<bool> enableChanges;
    std::map<uint32_t, std::string> values;
    CEMemLevel* level = nullptr;
    int recalls = 0;
    int levelChanges = 0;
    int type = kNoSublevelType;
    int kind = 0;
    std::string label;
    bool visible = true;
    bool overflow = false;
    uint16_t defaultValue = 0;

private:
    // Borrowed from the attach request and not freed here; null until then, which turns a reset
    // into a mere record.
    CEMemPageStore* mStore = nullptr;
    uint16_t mIndex = 0;
};

// The codes of the ops the owner was handed, in order.
inline std::vector<uint32_t> codes(const RecordingOwner& owner)
{
    std::vector<uint32_t> out;
    for (const CEMemLearnRequest& op : owner.ops) out.push_back(op.mCode);
    return out;
}
