// The resource manager facade: how the frame runtime reaches the switcher
// application (the root of the object tree) once it has been started.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

class CFrameMsg;
class CParamString;
class CSysResourceMgr;

class ResourceMgr {
public:
    // The facade; null until the application has been started.
    static ResourceMgr* instance();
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

    CSysResourceMgr* getRoot() const { return mRoot.load(); }

private:
    ResourceMgr() = default;
    static ResourceMgr& facade();
    std::atomic<CSysResourceMgr*> mRoot{nullptr};
};
