// The M/E's two bus listeners. The source-rules listener hears every source
// set of its backgrounds' selected sides and applies the suite's source
// rules: a source on A or U1 (a partition's program side) cuts keys at once,
// a source on B or U2 (the preset side) chooses which keys the partition's
// next transition takes on or off. The key-drop listener hears the same
// sets after it and cuts the keys on air that the suite's key-drop
// preferences name.
#pragma once

#include <cstdint>

#include "api/cpi/DeviceID.h"
#include "features/me/BusSetListener.h"

class CFrFeatureME;
class ResourceMgr;

class CMESetListener : public CBusSetListener {
public:
    CMESetListener(CFrFeatureME* me, ResourceMgr* resourceMgr) : mME(me), mResourceMgr(resourceMgr) {}
    uint32_t getNotifyCount() const { return mNotified; }
    CFrFeatureME* getME() const { return mME; }

protected:
    // The background a set names (bits 4-7 of its device identifier).
    static uint32_t backgroundOf(const CPISetData& setData);
    // Cut event 68 to keyer k through the M/E, with one data byte when
    // data is 0 or 1 (none for any other value).
    void sendKeyerCut(uint32_t keyer, int data) const;

    CFrFeatureME* mME;
    ResourceMgr* mResourceMgr;
    uint32_t mNotified = 0;
};

class CSourceRulesListener : public CMESetListener {
public:
    // The word when the suite does not answer: every keyer's field 2.
    static constexpr uint16_t kNoRules = 0x0AAA;

    using CMESetListener::CMESetListener;
    void notify(const CPISetData& setData) override;

protected:
    // The suite's rules word for the source on a side (0-3): asked with the
    // M/E's work buffer, plus 5 for the sides of the secondary (2, 3).
    uint16_t getRules(uint16_t source, uint32_t side) const;
    // The suite's answer for the index and source; kNoRules unanswered.
    virtual uint16_t queryRules(uint32_t index, uint16_t source) const;
};

class CKeyDropListener : public CMESetListener {
public:
    using CMESetListener::CMESetListener;
    void notify(const CPISetData& setData) override;

protected:
    // Bit k: keyer k's key-drop preference; 0 unanswered.
    virtual uint8_t queryKeyDropPrefs() const;
};
