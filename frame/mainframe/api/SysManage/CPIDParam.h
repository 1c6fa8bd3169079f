// A parameter kept once per connected control point (CPID 0 to 99): each
// panel reads and sets only its own copy. Copies follow the connections
// through the resource manager's connection-listener registry; a control
// point without a copy uses the fallback element.
#pragma once

#include <cstdint>
#include <map>
#include <new>
#include <utility>
#include <vector>

#include "api/cpi/Param.h"
#include "frame/SyncObjects.h"

class CParamServiceRqst;
class CPISetData;

// Told when a connection obtains (opened) or releases (closed) its CPID.
class CConnectionListener {
public:
    virtual void connectionOpened(uint16_t cpid) = 0;
    virtual void connectionClosed(uint16_t cpid) = 0;
    // 1 no copy, 2 copy exists, 3 closing CPID had no copy, 4 lookup for an
    // internal sender, 5 issue request to the container.
    virtual void notificationHook(int code) { (void)code; }

protected:
    ~CConnectionListener() = default;
};

// The registry interface: a listener is in it at most once.
class CConnectionListenerRegistry {
public:
    // False when the listener is in the list already (or null).
    virtual bool addConnectionListener(CConnectionListener* listener) = 0;
    // False when it was not in the list.
    virtual bool removeConnectionListener(CConnectionListener* listener) = 0;

protected:
    ~CConnectionListenerRegistry() = default;
};

template <class Element>
class CPIDParam : public CParam, public CConnectionListener {
public:
    // The template and the fallback element are built with the same
    // arguments (PID, read-only flag, default, ...). A null registry
    // registers nowhere: every control point then uses the fallback.
    template <class... Args>
    CPIDParam(CConnectionListenerRegistry* registry, uint16_t pid, bool readOnly, Args&&... rest)
        : CParam(pid, readOnly, ""), mRegistry(registry), mMutex(false, "CPIDParamMutex"),
          mTemplate(pid, readOnly, rest...), mFallback(pid, readOnly, rest...)
    {
        if (mRegistry) mRegistry->addConnectionListener(this);
    }
    ~CPIDParam() override
    {
        {
            CSyncGuard guard(mMutex, INFINITE);
            for (auto& entry : mCopies) delete entry.second;
            mCopies.clear();
            for (Element* spare : mSpare) delete spare;
            mSpare.clear();
        }
        if (mRegistry) mRegistry->removeConnectionListener(this);
    }
    CPIDParam(const CPIDParam&) = delete;
    CPIDParam& operator=(const CPIDParam&) = delete;

    void connectionOpened(uint16_t cpidValue) override
    {
        const int16_t cpid = static_cast<int16_t>(cpidValue);
        CSyncGuard guard(mMutex, INFINITE);
        if (mCopies.count(cpid)) {
            notificationHook(2);
            return;
        }
        Element* copy = nullptr;
        if (!mSpare.empty()) {
            copy = mSpare.back();
            mSpare.pop_back();
            *copy = mTemplate;
        } else {
            copy = new (std::nothrow) Element(mTemplate);
        }
        if (copy) mCopies[cpid] = copy;
    }
    void connectionClosed(uint16_t cpidValue) override
    {
        const int16_t cpid = static_cast<int16_t>(cpidValue);
        CSyncGuard guard(mMutex, INFINITE);
        auto it = mCopies.find(cpid);
        if (it == mCopies.end()) {
            notificationHook(3);
            return;
        }
        // Kept for the next connection rather than freed: a subscription of
        // the closed panel may still hold the copy until it is dropped.
        mSpare.push_back(it->second);
        mCopies.erase(it);
    }

    // The control point's own copy, or null (always for -1, an internal
    // sender).
    CParam* getParam(uint32_t controlPoint) override
    {
        const int16_t cpid = static_cast<int16_t>(controlPoint);
        if (cpid == -1) {
            notificationHook(4);
            return nullptr;
        }
        CSyncGuard guard(mMutex, INFINITE);
        auto it = mCopies.find(cpid);
        return it == mCopies.end() ? nullptr : it->second;
    }
    // The control point's copy, or the fallback element.
    Element* elementForCPID(int16_t cpid)
    {
        CSyncGuard guard(mMutex, INFINITE);
        auto it = mCopies.find(cpid);
        if (it != mCopies.end()) return it->second;
        notificationHook(1);
        return &mFallback;
    }
    // Source of every new copy (owners give it its range).
    Element& getTemplateElement() { return mTemplate; }
    CMutex& getMutex() { return mMutex; }
    size_t getCopyCount()
    {
        CSyncGuard guard(mMutex, INFINITE);
        return mCopies.size();
    }

    // Sets through the container act on the sender's copy; 3 without one.
    uint16_t setAbs(CPISetData* data) override { return forward(data, &CAppObj::setAbs); }
    uint16_t setRel(CPISetData* data) override { return forward(data, &CAppObj::setRel); }
    uint16_t setDetent(CPISetData* data) override { return forward(data, &CAppObj::setDetent); }
    uint16_t setToFactoryDefault(CPISetData* data) override { return forward(data, &CAppObj::setToFactoryDefault); }
    uint16_t setToggle(CPISetData* data) override { return forward(data, &CAppObj::setToggle); }
    void getValue(CPISetData* data) override;

    // Only the copies are issued.
    uint16_t buildServiceRqst(CParamServiceRqst&, bool) override
    {
        notificationHook(5);
        return 3;
    }
    uint16_t getPID() const override { return mTemplate.getPID(); }
    uint16_t getDataSize() const override { return mTemplate.getDataSize(); }
    uint32_t getDataType() const override { return mTemplate.getDataType(); }
    uint32_t isReadOnly() const override { return mTemplate.isReadOnly(); }
    void setReadOnly() override { mTemplate.setReadOnly(); }

private:
    uint16_t forward(CPISetData* data, uint16_t (CAppObj::*op)(CPISetData*));

    CConnectionListenerRegistry* mRegistry;
    std::map<int16_t, Element*> mCopies;
    std::vector<Element*> mSpare;
    CMutex mMutex;
    Element mTemplate;
    Element mFallback;
};

#include "nv/PISetData.h"

template <class Element>
uint16_t CPIDParam<Element>::forward(CPISetData* data, uint16_t (CAppObj::*op)(CPISetData*))
{
    if (!data) return 0;
    CSyncGuard guard(mMutex, INFINITE);
    auto it = mCopies.find(static_cast<int16_t>(data->mControlPoint));
    if (it == mCopies.end()) {
        notificationHook(1);
        return 3;
    }
    return (it->second->*op)(data);
}

template <class Element>
void CPIDParam<Element>::getValue(CPISetData* data)
{
    if (!data) return;
    CSyncGuard guard(mMutex, INFINITE);
    auto it = mCopies.find(static_cast<int16_t>(data->mControlPoint));
    if (it == mCopies.end()) {
        notificationHook(1);
        return;
    }
    it->second->getValue(data);
}
