// A parameter kept once per connected control point (panel connection), so
// that different panels can see different values of one PID, such as a
// status text meant for one panel. The copies follow the connections: one
// is made from the template element when a connection obtains its CPID and
// destroyed when it closes.
//
// Every instance creates its mutex under the one name "CPIDParamMutex", so
// all of them share one kernel mutex. Lock order: the owner's mutex, then
// "CPIDParamMutex", then what the elements take (gCParamStringMutex for
// texts). The registry calls connectionOpened and connectionClosed holding
// "CPIDMutex", which therefore comes before "CPIDParamMutex".
//
// A closed connection's copy is not freed but kept for the next connection
// (reset to the template): a subscription of the closed panel may still
// hold it until its unsubscription has been processed, and then polls a
// live element instead of freed memory. So the container holds at most as
// many elements as control points were connected at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <new>
#include <vector>

#include "api/cpi/Param.h"
#include "api/cpi/ParamServiceRqst.h"
#include "api/cpi/ParamStateCounted.h"
#include "api/cpi/ParamTypes.h"
#include "frame/runtime/SyncObjects.h"
#include "frame/mainframe/api/SysManage/services/ConnectionListener.h"
#include "nv/PISetData.h"

// The codes with which a container calls its notification hook.
enum eCPIDParamHook : int {
    kCPIDParamCopiesLeft = 0,      // destroyed while copies are left
    kCPIDParamNoCopy = 1,          // no copy for the control point
    kCPIDParamCopyExists = 2,      // a second open of a CPID
    kCPIDParamCloseUnknown = 3,    // a closing CPID had no copy
    kCPIDParamInternalLookup = 4,  // a lookup for an internal sender (-1)
    kCPIDParamIssueRequest = 5,    // an issue request to the container
};

template <class Element>
class CPIDParam : public CParam, public CConnectionListener {
public:
    static constexpr const char* kMutexName = "CPIDParamMutex";

    // The template and the fallback element are both built with (PID,
    // read-only flag, rest...). A null registry registers nowhere: no copy
    // is ever made and every control point uses the fallback element.
    template <class... Rest>
    CPIDParam(CConnectionListenerRegistry* registry, uint16_t pid, bool readOnly, const Rest&... rest)
        : CParam(pid, readOnly, ""), mRegistry(registry), mMutex(false, kMutexName),
          mTemplate(pid, readOnly, rest...), mFallback(pid, readOnly, rest...)
    {
        mValueType = mTemplate.getDataType();
        if (mRegistry) mRegistry->addConnectionListener(this);
    }

    // Leaves the registry first: once that returns no walk can reach this
    // container any more, so its copies and mutex can go.
    ~CPIDParam() override
    {
        if (mRegistry) mRegistry->removeConnectionListener(this);
        CSyncGuard guard(mMutex, INFINITE);
        if (!mCopies.empty()) notificationHook(kCPIDParamCopiesLeft);
        for (auto& entry : mCopies) delete entry.second;
        mCopies.clear();
        for (Element* e : mSpare) delete e;
        mSpare.clear();
    }

    CPIDParam(const CPIDParam&) = delete;
    CPIDParam& operator=(const CPIDParam&) = delete;

    // ---- the connections ----
    void connectionOpened(uint16_t cpid) override
    {
        const int16_t key = static_cast<int16_t>(cpid);
        CSyncGuard guard(mMutex, INFINITE);
        if (mCopies.count(key) != 0) {
            notificationHook(kCPIDParamCopyExists);
            return;
        }
        Element* copy;
        if (!mSpare.empty()) {
            copy = mSpare.back();
            mSpare.pop_back();
            *copy = mTemplate;
        } else {
            copy = new (std::nothrow) Element(mTemplate);
            if (!copy) return;
        }
        mCopies.emplace(key, copy);
        mCopyCount.store(mCopies.size(), std::memory_order_release);
    }

    void connectionClosed(uint16_t cpid) override
    {
        const int16_t key = static_cast<int16_t>(cpid);
        CSyncGuard guard(mMutex, INFINITE);
        auto it = mCopies.find(key);
        if (it == mCopies.end()) {
            notificationHook(kCPIDParamCloseUnknown);
            return;
        }
        mSpare.push_back(it->second);
        mCopies.erase(it);
        mCopyCount.store(mCopies.size(), std::memory_order_release);
    }

    // ---- lookups ----
    // The control point's own copy, or null (-1, an internal sender, and
    // control points without a copy). The control point arrives as the
    // message's sending surface widened to 32 bits.
    CParam* getParam(uint32_t controlPoint) override
    {
        const int16_t key = static_cast<int16_t>(controlPoint);
        if (key == -1) {
            notificationHook(kCPIDParamInternalLookup);
            return nullptr;
        }
        CSyncGuard guard(mMutex, INFINITE);
        auto it = mCopies.find(key);
        return it == mCopies.end() ? nullptr : it->second;
    }

    // The control point's own copy, or the fallback element.
    Element* elementForCPID(int16_t cpid)
    {
        CSyncGuard guard(mMutex, INFINITE);
        return findOrFallback(cpid);
    }

    // Calls f with the control point's copy (or the fallback element) while
    // the copy cannot be destroyed; answers f's result.
    template <class F>
    auto withElementForCPID(int16_t cpid, F&& f)
    {
        CSyncGuard guard(mMutex, INFINITE);
        return f(*findOrFallback(cpid));
    }

    // Calls f with every copy, in ascending CPID, while no connection can
    // come or go.
    template <class F>
    void forEachCopy(F&& f)
    {
        CSyncGuard guard(mMutex, INFINITE);
        forEachCopyHeld(f);
    }

    // Calls f(cpid, copy, other's element) for every copy in ascending CPID,
    // with the other container's copy of that CPID or its fallback element:
    // one walk of both maps, this container's mutex taken first.
    template <class OtherElement, class F>
    void forEachCopyWith(CPIDParam<OtherElement>& other, F&& f)
    {
        CSyncGuard guard(mMutex, INFINITE);
        CSyncGuard otherGuard(other.mMutex, INFINITE);
        forEachCopyWithHeld(other, f);
    }

    // The two walks for a caller that holds getMutex() (every container's,
    // the one kernel mutex) over several of them.
    template <class F>
    void forEachCopyHeld(F&& f)
    {
        for (auto& entry : mCopies) f(*entry.second);
    }
    template <class OtherElement, class F>
    void forEachCopyWithHeld(CPIDParam<OtherElement>& other, F&& f)
    {
        auto it = other.mCopies.begin();
        for (auto& entry : mCopies) {
            while (it != other.mCopies.end() && it->first < entry.first) ++it;
            const bool own = it != other.mCopies.end() && it->first == entry.first;
            f(entry.first, *entry.second, own ? *it->second : other.mFallback);
        }
    }

    // The string instance: every copy gets the text without a new display
    // time.
    template <class Text>
    void setTextForAll(const Text& text)
    {
        forEachCopy([&text](Element& e) { e.setText(text); });
    }

    // Without the mutex, for a walk made every field that has nothing to
    // do while no connection has a copy: as though it ran just before or
    // after the connection that comes or goes meanwhile.
    bool hasCopies() const { return mCopyCount.load(std::memory_order_acquire) != 0; }
    size_t getCopyCount()
    {
        CSyncGuard guard(mMutex, INFINITE);
        return mCopies.size();
    }
    bool hasCopy(int16_t cpid)
    {
        CSyncGuard guard(mMutex, INFINITE);
        return mCopies.count(cpid) != 0;
    }

    // The source of every new copy. Owners adjust it (a range, say) before
    // connections arrive; a copy made earlier keeps what it was made with.
    Element& getTemplateElement() { return mTemplate; }
    Element& getFallbackElement() { return mFallback; }
    CMutex& getMutex() { return mMutex; }

    // ---- the container addressed as a parameter: the sender's copy ----
    uint16_t setAbs(CPISetData* setData) override
    {
        return forward(setData, [setData](Element& e) { return e.setAbs(setData); });
    }
    uint16_t setRel(CPISetData* setData) override
    {
        return forward(setData, [setData](Element& e) { return e.setRel(setData); });
    }
    uint16_t setDetent(CPISetData* setData) override
    {
        return forward(setData, [setData](Element& e) { return e.setDetent(setData); });
    }
    uint16_t setToFactoryDefault(CPISetData* setData) override
    {
        return forward(setData, [setData](Element& e) { return e.setToFactoryDefault(setData); });
    }
    uint16_t setToggle(CPISetData* setData) override
    {
        return forward(setData, [setData](Element& e) { return e.setToggle(setData); });
    }
    // Leaves the set data as it is when the sender has no copy.
    void getValue(CPISetData* setData) override
    {
        if (!setData) return;
        CSyncGuard guard(mMutex, INFINITE);
        Element* e = findCopy(static_cast<int16_t>(setData->mControlPoint));
        if (e) {
            e->getValue(setData);
        } else {
            notificationHook(kCPIDParamNoCopy);
        }
    }

    // Only the copies are issued (a subscription gets its own copy through
    // the owner's lookup): the container itself never writes a request.
    uint16_t buildServiceRqst(CParamServiceRqst&, bool) override
    {
        notificationHook(kCPIDParamIssueRequest);
        return 3;
    }
    uint16_t getPID() const override { return mTemplate.getPID(); }
    uint16_t getDataSize() const override { return mTemplate.getDataSize(); }
    uint32_t getDataType() const override { return mTemplate.getDataType(); }
    uint32_t isReadOnly() const override { return mTemplate.isReadOnly(); }
    void setReadOnly() override { mTemplate.setReadOnly(); }

private:
    template <class>
    friend class CPIDParam;

    // The caller holds the mutex.
    Element* findCopy(int16_t cpid)
    {
        auto it = mCopies.find(cpid);
        return it == mCopies.end() ? nullptr : it->second;
    }
    Element* findOrFallback(int16_t cpid)
    {
        Element* e = findCopy(cpid);
        if (e) return e;
        notificationHook(kCPIDParamNoCopy);
        return &mFallback;
    }
    // A set for a control point without a copy answers 3 and changes
    // nothing.
    template <class F>
    uint16_t forward(CPISetData* setData, F&& f)
    {
        if (!setData) return 0;
        CSyncGuard guard(mMutex, INFINITE);
        Element* e = findCopy(static_cast<int16_t>(setData->mControlPoint));
        if (!e) {
            notificationHook(kCPIDParamNoCopy);
            return 3;
        }
        return f(*e);
    }

    CConnectionListenerRegistry* mRegistry;
    std::map<int16_t, Element*> mCopies;
    // mCopies' size, written under the mutex.
    std::atomic<size_t> mCopyCount{0};
    // Copies of closed connections, for reuse.
    std::vector<Element*> mSpare;
    CMutex mMutex;
    Element mTemplate;
    Element mFallback;
};

// One bool per control point.
using CPIDBoolParam = CPIDParam<CParamBool>;

// A panel's lever position, kept per control point: the field work that
// consumes it keeps the position it last took, so a copy has changed
// exactly while the panel's value differs from that one. setDetent takes
// the factory default.
class CPIDPercentValue : public CParamPercent {
public:
    CPIDPercentValue(uint16_t pid, bool readOnly, float def, float minimum, float maximum)
        : CParamPercent(pid, readOnly, def, minimum, maximum)
    {
    }
    bool isChanged() const override { return get() != mLastPosition; }

    // Set until the consumer first sees the value.
    bool mFirstUse = true;
    float mLastPosition = 0.0f;
};

// One percent position per control point, over the element Value (a
// CPIDPercentValue or a kind of it). The fallback keeps 0 to 1; copies
// take the range given.
template <class Value>
class CPIDPercentParamOf : public CPIDParam<Value> {
public:
    CPIDPercentParamOf(CConnectionListenerRegistry* registry, uint16_t pid, bool readOnly, float def, float minimum,
                       float maximum)
        : CPIDParam<Value>(registry, pid, readOnly, def, 0.0f, 1.0f)
    {
        // Under the mutex: a connection may already be taking a copy.
        CSyncGuard guard(this->getMutex(), INFINITE);
        Value& proto = this->getTemplateElement();
        proto.setRange(minimum, maximum);
        proto.setDefault(def);
    }
};
using CPIDPercentParam = CPIDPercentParamOf<CPIDPercentValue>;

// One 16-bit signed State per control point, over the whole 16-bit range.
// Every copy is issued by its change count, so a status set again to the
// value it had is issued again.
class CPIDShortParam : public CPIDParam<CParamStateCounted> {
public:
    CPIDShortParam(CConnectionListenerRegistry* registry, uint16_t pid, bool readOnly, int16_t def)
        : CPIDParam<CParamStateCounted>(registry, pid, readOnly, def, int16_t(-32768), int16_t(32767))
    {
    }
};
