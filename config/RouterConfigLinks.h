// Router control's view of the system configuration, over the configuration
// and the application's delivery.
#pragma once

#include <atomic>

#include "devices/router/RouterConfigLinks.h"

class CMsgDeliveryIface;
class CSystemConfig;

// Adapts the configuration and the delivery to the interface router control calls. It adds no
// locking of its own, so calls from several tasks depend on what those two objects allow.
class CSystemRouterLinks : public CRouterConfigLinks {
public:
    // Either pointer may be null; the calls that need it then return a neutral value or do
    // nothing. Both are borrowed and stay fixed from here on, so the two objects must outlive this
    // one.
    CSystemRouterLinks(CSystemConfig* config, CMsgDeliveryIface* delivery) : mConfig(config), mDelivery(delivery) {}
    virtual ~CSystemRouterLinks() = default;

    std::string getPrimaryAddress() override;
    std::string getSecondaryAddress() override;
    int16_t getInputType(uint32_t source) override;
    std::string getDestinationName(uint32_t source) override;
    bool isOnAir(uint32_t source) override;
    void setDestinationError(uint32_t source, bool error) override;
    void setDestinationErrorByName(const std::string& destination, bool error) override;
    uint16_t findSourceByDestination(const std::string& destination) override;
    void setRouterSourceName(uint16_t source, const std::string& name) override;
    bool isMultiSuitesOn() override;
    void setRMemSourcePreview(uint32_t source, const std::string& text) override;
    void notifyFileChanged(uint32_t kind, uint32_t suite, uint32_t number) override;
    uint32_t deliver(CFrameMsg& msg) override;

private:
    CSystemConfig* mConfig;
    CMsgDeliveryIface* mDelivery;
};
