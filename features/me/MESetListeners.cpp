#include "features/me/MESetListeners.h"

#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "features/me/MEMode.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "transitions/KeyRamp.h"
#include "transitions/MainRamp.h"

namespace {

constexpr uint32_t kNumKeyers = 6;
// The sides of the secondary ask the rules at the work buffer + 5.
constexpr uint32_t kSecondaryIndexOffset = 5;

uint32_t ruleField(uint16_t word, uint32_t keyer) { return (word >> (2 * keyer)) & 3u; }

}  // namespace

uint32_t CMESetListener::backgroundOf(const CPISetData& setData)
{
    return (setData.getDeviceID().getIDValue() >> 4) & 0xFu;
}

void CMESetListener::sendKeyerCut(uint32_t keyer, int data) const
{
    CpiEventData event(68, CDeviceID(kDIDMEKeyer, mME->getMENumber(), keyer, 0));
    if (data == 0 || data == 1) {
        const uint8_t byte = uint8_t(data);
        event.setData(&byte, 1);
    }
    // The M/E's mutex is recursive: a set that reached the bus through the
    // M/E already holds it.
    CMutex& mutex = mME->getMutex();
    if (!mutex.wait(INFINITE)) return;
    mME->enjoyEvent(&event);
    mutex.unlock();
}

// ---- source rules ----

uint16_t CSourceRulesListener::queryRules(uint32_t index, uint16_t source) const
{
    return mResourceMgr ? mResourceMgr->getSourceRule(mME->getDID(), uint16_t(index), source)
                        : ResourceMgr::kNoSourceRule;
}

uint16_t CSourceRulesListener::getRules(uint16_t source, uint32_t side) const
{
    const uint32_t index = mME->getMEWorkBuffer() + (side > 1 ? kSecondaryIndexOffset : 0);
    return queryRules(index, source);
}

void CSourceRulesListener::notify(const CPISetData& setData)
{
    ++mNotified;
    if (mME == nullptr) return;
    const uint32_t b = backgroundOf(setData);
    const uint16_t source = setData.getUInt16();
    const uint32_t p = b > 1 ? 1 : 0;
    if (mME->getRulesHold(p) || b > 3) return;
    const CMEMode* mode = mME->getCurrentMode();
    if (mode == nullptr) return;
    const bool programSide = b == 0 || b == 2;
    const uint16_t rules[2] = {getRules(source, programSide ? 0 : 1), getRules(source, programSide ? 2 : 3)};
    for (uint32_t k = 0; k < kNumKeyers; ++k) {
        const uint32_t level = mode->getSourceRuleBus(k) == 1 ? 1 : 0;
        const uint32_t field = ruleField(rules[level], k);
        if (field > 1) continue;
        if (programSide) {
            // A program side cuts only the keys whose rule level is its own.
            if (level == p) sendKeyerCut(k, int(field));
            continue;
        }
        CFrFeatureKeyer* keyer = mME->getKeyer(int(k));
        CMainRamp* ramp = mME->getMainRamp(p);
        if (keyer == nullptr || ramp == nullptr) continue;
        const bool on = keyer->getKeyRamp().isKeyOn();
        // Rule 0 takes a key that is on off in the next transition, rule 1
        // one that is off on; the other way round it stays out of it.
        const bool add = (field == 0) == on;
        CMETransitionElements& elements = ramp->getElements();
        const uint16_t bit = CMETransitionElements::keyBit(k);
        const uint16_t word = elements.getElements();
        elements.setElements(add ? uint16_t(word | bit) : uint16_t(word & ~bit));
    }
}

// ---- key drop ----

uint8_t CKeyDropListener::queryKeyDropPrefs() const
{
    if (!mResourceMgr) return 0;
    bool flags[6] = {};
    mResourceMgr->getKeyDropFlags(mME->getDID(), uint16_t(mME->getMENumber()), flags);
    uint8_t bits = 0;
    for (int k = 0; k < 6; ++k)
        if (flags[k]) bits |= uint8_t(1u << k);
    return bits;
}

void CKeyDropListener::notify(const CPISetData& setData)
{
    ++mNotified;
    if (mME == nullptr) return;
    const uint8_t prefs = queryKeyDropPrefs();
    const uint32_t b = backgroundOf(setData);
    const CMEMode* mode = mME->getCurrentMode();
    if (mode == nullptr) return;
    // Only the first four keyers take part in key drop.
    for (uint32_t k = 0; k < 4; ++k)
        if ((prefs & (1u << k)) != 0 && mode->isKeyDropAllowed(k, b)) sendKeyerCut(k, -1);
}
