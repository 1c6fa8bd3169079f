// What a main ramp's next transition does besides moving the ramp: the
// transition elements (background, the six keys, the key priority) and the
// two key priority lists (the layer order of the keys now and after a
// transition that includes the priority); also the rate register
// parameter of the ramps and the key record table of the program output.
// The values live in register parameters, so they are learned, recalled
// and saved with the partition's state.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>

#include "api/cpi/FrFeature.h"
#include "api/cpi/PIDs.h"
#include "emem/RegIfaces.h"
#include "emem/RegParamLeaves.h"
#include "emem/RegParamTemplates.h"
#include "nv/NVTextFile.h"

class ObjMap;
class ResourceMgr;

// The queries of the transition elements and their register operations
// (the same seven as CRegOpsIface, which the implementer also answers).
class CTransElementsIface {
public:
    virtual ~CTransElementsIface() = default;
    virtual uint8_t getElementByte() const = 0;
    virtual uint16_t getElements() const = 0;
    virtual void setElements(uint32_t value) = 0;
    virtual void resetElements() = 0;
    virtual bool isBkgdElementInRegister(const CEMemReg& reg, bool masked) const = 0;
    virtual bool isBkgdElement(bool masked) const = 0;
    virtual bool isKeyElement(uint32_t keyIndex, bool masked) const = 0;
    virtual bool isPriorityElement() const = 0;
    virtual uint32_t getRateElement() const = 0;
    virtual void setElementMask(bool on, uint16_t bits) = 0;
    virtual void applyRecallStep(const CEMemRecallRequest& request) = 0;
    virtual void learnRegister(const CEMemLearnRequest& request) = 0;
    virtual void recallRegister(const CEMemReg& reg) = 0;
    virtual void copyRegister(const CEMemReg& from, const CEMemReg& to) = 0;
    virtual void swapWithUserDefault(const CEMemReg& reg) = 0;
    virtual void swapCurrentWithUserDefault() = 0;
    virtual void clearWorkingBuffer(int mode) = 0;
};

// The unsigned 16-bit page-stored register parameter with its value type.
class CRegParamU16Leaf : public CRegParamTemplate<uint16_t> {
public:
    CRegParamU16Leaf(uint16_t pid, uint16_t def, uint16_t minimum, uint16_t maximum);
};

// The unsigned 32-bit linked register parameter with its value type.
class CRegParamU32Leaf : public CRegParamLinkedTemplate<uint32_t> {
public:
    CRegParamU32Leaf(uint16_t pid, uint32_t def, uint32_t minimum, uint32_t maximum);
};

// kPIDTransitionElements: bit 0 background, bits 1-4 keys 1-4, bit 5 the
// key priority, bit 6 no element, bits 7-8 keys 5-6; 1 to 511. Masked
// questions AND the value with the element mask.
class CMETransitionElements : public CTransElementsIface,
                              public CFrFeatureBase,
                              public CRegFeatureIface,
                              public CTextStateIface {
public:
    static constexpr uint16_t kBkgdBit = 0x001, kPriorityBit = 0x020, kValueBits = 0x1FF;

    CMETransitionElements(const CDeviceID& did, ResourceMgr* resourceMgr, ObjMap& registry);
    ~CMETransitionElements() override;
    CMETransitionElements(const CMETransitionElements&) = delete;
    CMETransitionElements& operator=(const CMETransitionElements&) = delete;

    // The bit of keyer k (0-5); 0 for any other keyer.
    static uint16_t keyBit(uint32_t k);

    uint8_t getElementByte() const override { return uint8_t(getElements() & 0xFF); }
    uint16_t getElements() const override { return mElements.get(); }
    void setElements(uint32_t value) override { mElements.set(uint16_t(value & kValueBits)); }
    void resetElements() override { mElements.set(kBkgdBit); }
    bool isBkgdElementInRegister(const CEMemReg& reg, bool masked) const override
    {
        return (masked ? (mElements.registerValue(reg) & getMask()) : mElements.registerValue(reg)) & kBkgdBit;
    }
    bool isBkgdElement(bool masked) const override { return (value(masked) & kBkgdBit) != 0; }
    bool isKeyElement(uint32_t keyIndex, bool masked) const override
    {
        return (value(masked) & keyBit(keyIndex)) != 0;
    }
    bool isPriorityElement() const override { return (getElements() & kPriorityBit) != 0; }
    uint32_t getRateElement() const override { return 0; }
    void setElementMask(bool on, uint16_t bits) override;
    uint16_t getMask() const { return mMask.load(std::memory_order_relaxed); }

    void applyRecallStep(const CEMemRecallRequest& request) override { mElements.recallFromRequest(request); }
    void recallFromRequest(const CEMemRecallRequest& request) override { applyRecallStep(request); }
    void learnRegister(const CEMemLearnRequest& request) override { mElements.learnRegister(request); }
    void recallRegister(const CEMemReg& reg) override { mElements.recallRegister(reg); }
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override { mElements.copyRegister(from, to); }
    void swapWithUserDefault(const CEMemReg& reg) override { mElements.swapWithUserDefault(reg); }
    void swapCurrentWithUserDefault() override { mElements.swapCurrentWithUserDefault(); }
    void clearWorkingBuffer(int mode) override { mElements.workingBuffer(mode); }
    void workingBuffer(int mode) override { clearWorkingBuffer(mode); }

    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    void writeText(std::ostream& out) override;
    bool readText(std::istream& in) override;

    CRegParamU16Leaf& getParam() { return mElements; }

private:
    uint16_t value(bool masked) const { return masked ? uint16_t(getElements() & getMask()) : getElements(); }

    CRegParamU16Leaf mElements;
    ObjMap& mRegistry;
    std::atomic<uint16_t> mMask{0xFFFF};
};

// A key priority list: one word of six 4-bit fields, field i (the layer
// position) holding the keyer index at that position.
class CPriorityKeyList : public CFrFeatureBase, public CRegFeatureIface, public CTextStateIface {
public:
    static constexpr uint32_t kNumLayers = 6;
    static constexpr uint32_t kMinWord = 0x012345, kMaxWord = 0x543210;

    CPriorityKeyList(const CDeviceID& did, ResourceMgr* resourceMgr, ObjMap& registry, uint16_t pid,
                     const uint32_t (&keyers)[kNumLayers]);
    ~CPriorityKeyList() override;
    CPriorityKeyList(const CPriorityKeyList&) = delete;
    CPriorityKeyList& operator=(const CPriorityKeyList&) = delete;

    // The keyer index (as stored: may exceed 5) at the layer position.
    static uint32_t keyAt(uint32_t word, uint32_t layer) { return (word >> (4 * layer)) & 0xFu; }
    // The position holding the key in the current value; 0, reported, when
    // none does.
    uint32_t getLayer(uint32_t key) const;

    uint32_t getWord() const { return mPriority.get(); }
    // The value through the limit step, counting the set.
    void setWord(uint32_t word) { mPriority.set(word); }
    CRegParamU32Leaf& getParam() { return mPriority; }

    void recallFromRequest(const CEMemRecallRequest& request) override { mPriority.recallFromRequest(request); }
    void learnRegister(const CEMemLearnRequest& request) override { mPriority.learnRegister(request); }
    void recallRegister(const CEMemReg& reg) override { mPriority.recallRegister(reg); }
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override { mPriority.copyRegister(from, to); }
    void swapWithUserDefault(const CEMemReg& reg) override { mPriority.swapWithUserDefault(reg); }
    void swapCurrentWithUserDefault() override { mPriority.swapCurrentWithUserDefault(); }
    void workingBuffer(int mode) override { mPriority.workingBuffer(mode); }

    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    void writeText(std::ostream& out) override;
    bool readText(std::istream& in) override;

private:
    CRegParamU32Leaf mPriority;
    ObjMap& mRegistry;
};

// The transition rate (seconds) with a latched copy that the machines time
// a transition by. The panel sets and the operations that bring a stored
// value back refresh the copy; learn, copy, swap and the owner's direct
// sets leave it, so a rate changed by the owner takes effect only where the
// owner latches it.
class CRateRegParam : public CRegRangeParamTemplate<float> {
public:
    CRateRegParam(uint16_t pid, float def, float minimum, float maximum);

    float getLatchedRate() const { return mLatchedRate.load(std::memory_order_relaxed); }
    void latchRate() { mLatchedRate.store(get(), std::memory_order_relaxed); }

    uint16_t setAbs(CPISetData* setData) override;
    uint16_t setRel(CPISetData* setData) override;
    uint16_t setDetent(CPISetData* setData) override;
    uint16_t setToFactoryDefault(CPISetData* setData) override;
    uint16_t setToggle(CPISetData* setData) override;
    void recallFromRequest(const CEMemRecallRequest& request) override;
    void recallRegister(const CEMemReg& reg) override;
    void swapCurrentWithUserDefault() override;
    void workingBuffer(int mode) override;

private:
    // The panel set's result, after latching.
    uint16_t latchAfter(uint16_t result)
    {
        latchRate();
        return result;
    }

    std::atomic<float> mLatchedRate;
};

// Six records {value, flag} of the program output's key layer order.
class CKeyRecordTable {
public:
    struct CRecord {
        uint32_t mValue = 0;
        uint8_t mFlag = 0;
    };
    static constexpr uint32_t kNumRecords = 6;

    CKeyRecordTable();
    ~CKeyRecordTable();
    CKeyRecordTable(const CKeyRecordTable&) = delete;
    CKeyRecordTable& operator=(const CKeyRecordTable&) = delete;

    CRecord* mRecords[kNumRecords];
};
