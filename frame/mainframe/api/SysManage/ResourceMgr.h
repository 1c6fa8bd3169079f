// The resource manager facade: how every subsystem reaches the system
// resource manager (the root of the object tree) and the objects it owns.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

class CFrameMsg;
class CParamString;
class CSysResourceMgr;
class CSystemConfig;
class CVersionInformation;

class ResourceMgr {
public:
    // Makes the one facade for the resource manager: false, and no change,
    // when it exists already.
    static bool create(CSysResourceMgr* root);
    // The facade; null before create (and after the resource manager that
    // made it has gone).
    static ResourceMgr* instance();
    // The resource manager's teardown: the facade goes with the root that
    // made it, so that a late caller finds no application rather than a
    // dead one.
    static void destroy(CSysResourceMgr* root);
    // Makes the facade front the given root (null: no application).
    static void attach(CSysResourceMgr* root);

    // Hands the message to the root synchronously on the caller's thread;
    // the message's result code.
    uint32_t deliver(CFrameMsg& msg);
    // 1 once the application has finished the NV drain of event 600.
    int isNVDrained() const;
    // The system configuration's frame name parameter (default "N/A").
    CParamString* getFrameNameParam();
    // 1 to 4 for the frame's M/E size, 0 when it cannot be determined.
    int getFrameSize() const;
    // kPIDVersionNumber of processor 0.
    std::string getSoftwareVersion() const;
    std::string getSoftwareVersionText() const { return getSoftwareVersion(); }
    // The version information of a processor (0 frame, 2 RT panel, 3 menu
    // panel, 4 aux panel, 5 image store); null when absent.
    CVersionInformation* getVersionInfo(int index) const;
    CVersionInformation* getVersionInformation(int index) const { return getVersionInfo(index); }
    // Target 0 suite 1, 1 suite 2, 2 both; mode 1 "! ", 2 "* " before the
    // text.
    void setStatusMessage(int target, std::string text, int16_t seconds, int mode);

    CSystemConfig* getSystemConfig() const;
    CSysResourceMgr* getRoot() const { return mRoot.load(); }

private:
    ResourceMgr() = default;
    static ResourceMgr& facade();
    std::atomic<CSysResourceMgr*> mRoot{nullptr};
};

// The second global pointer to the facade, read by the E-MEM code.
ResourceMgr* getResourceMgr();
