/*
 * Checks the transition element bits, the key priority word, the rate parameter and the key record
 * table through panel sets, EMem registers, XML and state text. The two element classes register
 * their parameter with the ObjMap when built, so processSetMessage can find it by PID and device
 * ID; a page store is attached before registers are used. XML moves the register selected by the
 * global gRegisterTarget, while state text moves the current value with gRegStreamContext.mLive
 * set. Two small scope classes set these globals and reset them when a test block ends.
 */
#include "transitions/TransitionElements.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "api/cpi/ObjMap.h"
#include "emem/EMemPage.h"
#include "nv/NVXmlDoc.h"
#include "nv/PISetData.h"
#include "tests/support/TestSupport.h"

namespace {

const CDeviceID kDID(0x12000010u);
// The index is the layer and the entry is the key. Entry i goes into hex digit i counted from the
// low end, so this list packs to 0x543210.
const uint32_t kIdentity[6] = {0, 1, 2, 3, 4, 5};
CEMemReg reg(uint16_t r) { return CEMemReg{r, 0}; }

std::string text(CNVXmlNodeRef node)
{
    std::ostringstream out;
    node.node().print(out, "", pugi::format_raw);
    return out.str();
}

// A fresh element under a new document, and the target register 3.
class RegXmlScope {
public:
    RegXmlScope()
    {
        // The register XML calls take no register argument and work on this global target instead,
        // so it has to be set before them.
        gRegisterTarget.set(3, 0, 0);
        gRegisterTarget.mKeyframe = 1;
        // The document is one shared instance, so each scope starts a new one and hangs its own
        // obj node under the root.
        CNVXmlDoc::instance().newDocument("EMem");
        element = CNVXmlNodeRef(CNVXmlDoc::instance().getRoot().node().append_child("obj"));
    }
    // Puts back a default target so that later tests do not inherit register 3.
    ~RegXmlScope() { gRegisterTarget = CRegisterTarget(); }
    CNVXmlNodeRef element;
};

// The streaming record's live flag for one state text.
class LiveStream {
public:
    LiveStream() { gRegStreamContext.mLive = 1; }
    ~LiveStream() { gRegStreamContext.mLive = 0; }
};

TEST(TransitionElements, ValuesAreKeptToNineBitsAndAtLeastTheBackground)
{
    ObjMap registry;
    CMETransitionElements e(kDID, nullptr, registry);
    EXPECT_EQ(e.getElements(), 1u);
    struct Case {
        uint32_t set;
        uint16_t stored;
    };
    // Only the low nine bits are kept, and a result of 0 becomes 1, the background: 0x200 loses
    // its one bit and ends as 1, while 0x3FF ends as 0x1FF.
    for (const Case& c : {Case{0x200, 1}, Case{0x3FF, 0x1FF}, Case{0, 1}, Case{0x021, 0x021}, Case{0x180, 0x180}}) {
        e.setElements(c.set);
        EXPECT_EQ(e.getElements(), c.stored) << std::hex << c.set;
    }
    e.resetElements();
    EXPECT_EQ(e.getElements(), 1u);
    // A panel set outside 1-511 is clamped too.
    CPISetData set(kPIDTransitionElements, kDID.getIDValue(), kSetCmdAbs, true);
    // 600 is 0x258. Masking as setElements does would give 0x058, or 88; the panel path limits the
    // value to 511 instead.
    set.setUInt16(600);
    EXPECT_EQ(registry.processSetMessage(&set), 0);
    EXPECT_EQ(e.getElements(), 511u);
}

TEST(TransitionElements, QueriesReadTheElementBits)
{
    ObjMap registry;
    CMETransitionElements e(kDID, nullptr, registry);
    // The key bits are not contiguous: 0x020 is the priority bit and 0x040 belongs to no key, so
    // keys 4 and 5 sit at 0x080 and 0x100. An index past the last key gives 0, which matches no
    // element.
    const uint16_t bits[6] = {0x002, 0x004, 0x008, 0x010, 0x080, 0x100};
    for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(CMETransitionElements::keyBit(k), bits[k]) << k;
    EXPECT_EQ(CMETransitionElements::keyBit(6), 0u);

    e.setElements(0x021);
    EXPECT_TRUE(e.isPriorityElement());
    EXPECT_TRUE(e.isBkgdElement(false));
    for (uint32_t k = 0; k < 8; ++k) EXPECT_FALSE(e.isKeyElement(k, false)) << k;
    EXPECT_EQ(e.getElementByte(), 0x21u);
    EXPECT_EQ(e.getRateElement(), 0u);

    e.setElements(0x180);
    EXPECT_TRUE(e.isKeyElement(4, false));
    EXPECT_TRUE(e.isKeyElement(5, false));
    EXPECT_FALSE(e.isKeyElement(6, false));
    EXPECT_FALSE(e.isBkgdElement(false));
    // Key 5 lies in bit 8, so the byte form drops it and only key 4 remains.
    EXPECT_EQ(e.getElementByte(), 0x80u);
    EXPECT_EQ(e.getRateElement(), 0u);

    // The mask reaches only the masked questions, never the priority.
    e.setElements(0x023);
    // The first argument says whether the named bits are switched on or off in the mask; the
    // others keep their state. After 0x002 is switched on again, only 0x021 is still off.
    e.setElementMask(false, 0x002 | 0x001 | 0x020);
    EXPECT_FALSE(e.isKeyElement(0, true));
    EXPECT_TRUE(e.isKeyElement(0, false));
    EXPECT_FALSE(e.isBkgdElement(true));
    EXPECT_TRUE(e.isPriorityElement());
    e.setElementMask(true, 0x002);
    EXPECT_TRUE(e.isKeyElement(0, true));
    EXPECT_EQ(e.getMask(), 0xFFFFu & ~0x021u);
}

TEST(TransitionElements, BackgroundOfARegisterAndTheRegistry)
{
    ObjMap registry;
    {
        CMETransitionElements e(kDID, nullptr, registry);
        EXPECT_STREQ(e.getName(), "CMETransitionElements");
        EXPECT_EQ(e.getRegName(), "TransElements");
        EXPECT_EQ(e.getParam().getParamName(), "TransitionElements");
        EXPECT_EQ(registry.find(kPIDTransitionElements, kDID.getIDValue(), 0), &e.getParam());

        CEMemPageStore store;
        e.getParam().attach(store);
        e.getParam().setRegisterValue(reg(3), 0x002);
        e.getParam().setRegisterValue(reg(4), 0x003);
        EXPECT_FALSE(e.isBkgdElementInRegister(reg(3), false));
        EXPECT_TRUE(e.isBkgdElementInRegister(reg(4), false));
        e.setElementMask(false, 0x001);
        // Register 4 holds 0x003, so its background bit is there, but the masked question hides
        // it.
        EXPECT_FALSE(e.isBkgdElementInRegister(reg(4), true));
        // The register operations reach the parameter.
        e.recallRegister(reg(4));
        EXPECT_EQ(e.getElements(), 3u);
        e.copyRegister(reg(4), reg(5));
        EXPECT_EQ(e.getParam().registerValue(reg(5)), 3u);
    }
    // The element has gone out of scope, and its destructor has taken the parameter out of the
    // registry.
    EXPECT_EQ(registry.objectCount(), 0u);
}

TEST(TransitionElements, RegParamAndTextRoundTrips)
{
    ObjMap registry;
    CEMemPageStore store;
    CMETransitionElements e(kDID, nullptr, registry);
    e.getParam().attach(store);
    {
        RegXmlScope xml;
        e.writeRegisterXml(xml.element);
        EXPECT_EQ(text(xml.element), "<obj/>");  // the default is not written
        // 0x1A1 differs from the default of 1, so it is written, in decimal: 256 + 160 + 1 = 417.
        e.getParam().setRegisterValue(reg(3), 0x1A1);
        e.writeRegisterXml(xml.element);
        EXPECT_EQ(text(xml.element),
                  "<obj><RegParam name=\"TransitionElements\" datatype=\"UInt16\">417</RegParam></obj>");

        CEMemPageStore other;
        // A different device ID lets both elements register the same PID in one registry, and the
        // separate store ensures that the value can only arrive through the XML.
        CMETransitionElements loaded(CDeviceID(0x12000011u), nullptr, registry);
        loaded.getParam().attach(other);
        loaded.readRegisterXml(xml.element);
        EXPECT_EQ(loaded.getParam().registerValue(reg(3)), 0x1A1u);
    }
    LiveStream live;
    e.setElements(0x045);
    std::ostringstream out;
    e.writeText(out);
    EXPECT_EQ(out.str(), "69\n");
    // Back to 1 first, so that only the read can bring 0x045 back.
    e.resetElements();
    std::istringstream in(out.str());
    EXPECT_TRUE(e.readText(in));
    EXPECT_EQ(e.getElements(), 0x045u);
    std::istringstream bad("x\n");
    // Text that is not a number is reported as false and leaves the current value alone.
    EXPECT_FALSE(e.readText(bad));
    EXPECT_EQ(e.getElements(), 0x045u);
}

TEST(PriorityKeyList, LayersDefaultsAndLimits)
{
    ObjMap registry;
    CPriorityKeyList list(kDID, nullptr, registry, kPIDCurrentKeyPriority, kIdentity);
    EXPECT_EQ(list.getWord(), 0x543210u);
    EXPECT_STREQ(list.getName(), "CPriorityKeyList");
    EXPECT_EQ(list.getRegName(), "KeyPriority");
    EXPECT_EQ(registry.find(kPIDCurrentKeyPriority, kDID.getIDValue(), 0), &list.getParam());
    const uint32_t reversed[6] = {5, 4, 3, 2, 1, 0};
    CPriorityKeyList next(kDID, nullptr, registry, kPIDNextKeyPriority, reversed);
    EXPECT_EQ(next.getWord(), 0x012345u);

    EXPECT_EQ(list.getLayer(3), 3u);
    // getLayer searches for the key and returns its position: in 0x012345 the digit 3 is at
    // position 2 from the low end.
    EXPECT_EQ(next.getLayer(3), 2u);
    {
        testsupport::StdoutCapture out;
        // This word passes the range limit although it is no permutation. Key 3 is then nowhere in
        // it, and getLayer prints a message and falls back to layer 0.
        list.setWord(0x111111);
        EXPECT_EQ(list.getLayer(3), 0u);
        EXPECT_EQ(out.text(), "CPriorityKeyList::getLayer: key could not be found in position list!\n");
    }
    // The word is limited as a plain number between 0x012345 and 0x543210, the smallest and
    // largest orderings of six keys, so 0x600000 goes to the upper end and 0 to the lower.
    list.setWord(0x600000);
    EXPECT_EQ(list.getWord(), 0x543210u);
    list.setWord(0);
    EXPECT_EQ(list.getWord(), 0x012345u);
}

TEST(PriorityKeyList, RegParamAndTextRoundTrips)
{
    ObjMap registry;
    CEMemPageStore store;
    CPriorityKeyList list(kDID, nullptr, registry, kPIDCurrentKeyPriority, kIdentity);
    list.getParam().attach(store);
    {
        RegXmlScope xml;
        list.getParam().setRegisterValue(reg(3), 0x012345);
        list.writeRegisterXml(xml.element);
        EXPECT_EQ(text(xml.element),
                  "<obj><RegParam name=\"CurrentKeyPriority\" datatype=\"UInt32\">74565</RegParam></obj>");
        CEMemPageStore other;
        CPriorityKeyList loaded(CDeviceID(0x12000011u), nullptr, registry, kPIDCurrentKeyPriority, kIdentity);
        loaded.getParam().attach(other);
        // Preloaded with a third ordering, neither the default nor the one in the XML, so the read
        // has to overwrite it.
        loaded.getParam().setRegisterValue(reg(3), 0x102345);
        loaded.readRegisterXml(xml.element);
        EXPECT_EQ(loaded.getParam().registerValue(reg(3)), 0x012345u);
        // No element: the default comes back.
        RegXmlScope empty;
        loaded.readRegisterXml(empty.element);
        EXPECT_EQ(loaded.getParam().registerValue(reg(3)), 0x543210u);
    }
    LiveStream live;
    list.setWord(0x102345);
    std::ostringstream out;
    list.writeText(out);
    EXPECT_EQ(out.str(), std::to_string(0x102345) + "\n");
    list.setWord(0x543210);
    // The extra word shows that readText stops after its own number and leaves the rest of the
    // stream to the next reader.
    std::istringstream in(out.str() + "next");
    EXPECT_TRUE(list.readText(in));
    EXPECT_EQ(list.getWord(), 0x102345u);
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "next");
}

// The panel set as it arrives, high byte first: u16 PID, u8 value type + 1,
// u8 command, u32 device, then the float.
CPISetData panelSet(uint16_t pid, uint32_t did, uint8_t command, float value)
{
    // Copying the bytes gives the float's bit pattern without an aliasing violation; the shifts
    // then fix the byte order whatever the host uses. For example, 0.5 is 0x3F000000 and goes out
    // as 3F 00 00 00.
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint8_t bytes[12] = {uint8_t(pid >> 8),  uint8_t(pid),       uint8_t(kParamTypeFloat + 1), command,
                               uint8_t(did >> 24), uint8_t(did >> 16), uint8_t(did >> 8),           uint8_t(did),
                               uint8_t(bits >> 24), uint8_t(bits >> 16), uint8_t(bits >> 8),        uint8_t(bits)};
    CPISetData set;
    set.streamDataIn(bytes, sizeof bytes);
    return set;
}

TEST(RateRegParam, PanelSetsAndRecallsRefreshTheLatchedCopy)
{
    ObjMap registry;
    CEMemPageStore store;
    CRateRegParam rate(kPIDAutoTransitionRate, 1.0f, 0.0f, 999.0f);
    rate.attach(store);
    registry.registerObj(kDID, &rate, nullptr);
    EXPECT_EQ(rate.getLatchedRate(), 1.0f);

    CPISetData abs = panelSet(kPIDAutoTransitionRate, kDID.getIDValue(), kSetCmdAbs, 0.5f);
    EXPECT_EQ(registry.processSetMessage(&abs), 0);
    EXPECT_EQ(rate.get(), 0.5f);
    EXPECT_EQ(rate.getLatchedRate(), 0.5f);
    // A relative set adds to the current value, and the copy takes the sum: 0.5 + 0.25 = 0.75.
    CPISetData rel = panelSet(kPIDAutoTransitionRate, kDID.getIDValue(), kSetCmdRel, 0.25f);
    registry.processSetMessage(&rel);
    EXPECT_EQ(rate.getLatchedRate(), 0.75f);

    // Learn, copy, swap and a direct set leave the copy.
    rate.set(2.0f);
    rate.learnRegister(CEMemLearnRequest(CEMemLearnRequest::kStore, reg(3), false, reg(3)));
    rate.copyRegister(reg(3), reg(4));
    rate.swapWithUserDefault(reg(4));
    EXPECT_EQ(rate.registerValue(reg(3)), 2.0f);
    EXPECT_EQ(rate.getLatchedRate(), 0.75f);

    // Bringing a stored value back does not.
    rate.setRegisterValue(reg(5), 4.0f);
    rate.recallRegister(reg(5));
    EXPECT_EQ(rate.getLatchedRate(), 4.0f);
    rate.set(6.0f);
    rate.swapCurrentWithUserDefault();
    // Compared with get() because the point is that the copy follows whatever value the swap
    // brought in.
    EXPECT_EQ(rate.getLatchedRate(), rate.get());
    rate.set(7.0f);
    rate.workingBuffer(0);
    EXPECT_EQ(rate.getLatchedRate(), 7.0f);
    // The 0.0 in this message is not used: the command restores the constructor's default of 1.0.
    CPISetData def = panelSet(kPIDAutoTransitionRate, kDID.getIDValue(), kSetCmdFactoryDefault, 0.0f);
    registry.processSetMessage(&def);
    EXPECT_EQ(rate.getLatchedRate(), 1.0f);
    // This parameter was registered by hand, so it is also removed by hand, before it is destroyed
    // and the registry is left with a pointer to it.
    registry.unregisterObj(kPIDAutoTransitionRate, kDID);
}

TEST(KeyRecordTable, SixZeroRecords)
{
    CKeyRecordTable table;
    for (CKeyRecordTable::CRecord* record : table.mRecords) {
        // ASSERT rather than EXPECT, since it ends the test before a null record would be
        // dereferenced.
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->mValue, 0u);
        EXPECT_EQ(record->mFlag, 0u);
    }
}

}  // namespace
