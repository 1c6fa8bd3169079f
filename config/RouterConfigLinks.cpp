/*
 * Passes router control's questions and updates on to the system configuration, file-change
 * notices to the resource manager, and messages to the delivery object. Nothing is cached, so an
 * answer is as current as its target. Each target is checked for null first: without it, queries
 * give an empty string, -1, 0 or false, updates are dropped, and a message returns kIOCFail.
 */
#include "config/RouterConfigLinks.h"

#include "api/cpi/FrameMsg.h"
#include "api/cpi/MsgDeliveryIface.h"
#include "config/SystemConfig.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"

std::string CSystemRouterLinks::getPrimaryAddress() {
    return mConfig ? mConfig->getRouterPrimaryIPAddress() : std::string();
}

std::string CSystemRouterLinks::getSecondaryAddress() {
    return mConfig ? mConfig->getRouterSecondaryIPAddress() : std::string();
}

int16_t CSystemRouterLinks::getInputType(uint32_t source) {
    return mConfig ? mConfig->getSourceInputType(source) : int16_t(-1);
}

std::string CSystemRouterLinks::getDestinationName(uint32_t source) {
    return mConfig ? mConfig->getSourceNameString(source) : std::string();
}

bool CSystemRouterLinks::isOnAir(uint32_t source) { return mConfig && mConfig->isSourceOnAir(source); }

void CSystemRouterLinks::setDestinationError(uint32_t source, bool error) {
    if (mConfig) mConfig->setSourceDestinationError(source, error);
}

void CSystemRouterLinks::setDestinationErrorByName(const std::string& destination, bool error) {
    if (mConfig) mConfig->setDestinationErrorByName(destination, error);
}

uint16_t CSystemRouterLinks::findSourceByDestination(const std::string& destination) {
    return mConfig ? mConfig->findRouterSourceByDestination(destination) : 0;
}

// The name travels as a C string, so anything after an embedded null character is lost, and the
// pointer holds only while the caller's string is unchanged.
void CSystemRouterLinks::setRouterSourceName(uint16_t source, const std::string& name) {
    if (mConfig) mConfig->setRouterSourceName(source, name.c_str());
}

bool CSystemRouterLinks::isMultiSuitesOn() { return mConfig && mConfig->getMultiSuitesParam().get(); }

void CSystemRouterLinks::setRMemSourcePreview(uint32_t source, const std::string& text) {
    if (mConfig) mConfig->setSourceRMemPreviewName(source, text);
}

// Uses neither mConfig nor mDelivery: the notice goes out even when both are null, provided the
// resource manager exists.
void CSystemRouterLinks::notifyFileChanged(uint32_t kind, uint32_t suite, uint32_t number) {
    if (ResourceMgr* root = ResourceMgr::instance()) root->notifyFileChanged(kind, suite, number);
}

uint32_t CSystemRouterLinks::deliver(CFrameMsg& msg) { return mDelivery ? mDelivery->deliver(msg) : kIOCFail; }
