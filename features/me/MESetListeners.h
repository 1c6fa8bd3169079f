// The M/E's two parameter-set listeners: the source-rules listener, which
// its backgrounds' buses tell of source sets, and the key-drop listener of
// its keyers' sets. What they derive from a set (the transition key bits,
// the key drop) comes with the source rules and the key drop; until then a
// set is counted.
#pragma once

#include <cstdint>

#include "features/me/BusSetListener.h"

class CFrFeatureME;
class ResourceMgr;

class CMESetListener : public CBusSetListener {
public:
    CMESetListener(CFrFeatureME* me, ResourceMgr*) : mME(me) {}
    void notify(const CPISetData&) override { ++mNotified; }
    uint32_t getNotifyCount() const { return mNotified; }
    CFrFeatureME* getME() const { return mME; }

private:
    CFrFeatureME* mME;
    uint32_t mNotified = 0;
};

class CSourceRulesListener : public CMESetListener {
public:
    using CMESetListener::CMESetListener;
};

class CKeyDropListener : public CMESetListener {
public:
    using CMESetListener::CMESetListener;
};
