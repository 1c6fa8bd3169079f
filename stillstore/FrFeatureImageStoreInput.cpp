#include "stillstore/FrFeatureImageStoreInput.h"

#include "api/cpi/PIDs.h"
#include "stillstore/ImageStoreLink.h"

namespace {

class CNoInputLinks : public CImageStoreInputLinks {
public:
    CacheManager* cacheManager(uint32_t) override { return nullptr; }
    int32_t videoStandard() override { return 2; }
    uint32_t scan() override { return 0; }
    int32_t frameRate() override { return 60; }
    bool isFieldBitSet() override { return false; }
    bool isAspect16x9() override { return true; }
    bool sourceShaped(uint16_t) override { return false; }
    bool sourceHasKeyType(uint16_t) override { return false; }
};

}  // namespace

CImageStoreInputLinks& CImageStoreInputLinks::resources() {
    static CNoInputLinks links;
    return links;
}

CFrFeatureImageStoreInput::CFrFeatureImageStoreInput(const CDeviceID& did, const CFrameID& fid, ObjMap& registry,
                                                     CFrFeatureAuxVVKBus& inputBus, CListItemImage& sharedItem,
                                                     CImageStoreInputLinks* links)
    : CFrFeatureXmlBase(did, fid, "ImageStoreInput", ""),
      mLinks(links ? *links : CImageStoreInputLinks::resources()),
      mRegistry(registry),
      mInputBus(inputBus),
      mItem(sharedItem),
      mRecordStatus(kPIDStillStoreRecordStatus, true, 0, 0, 3),
      mSourceOrientation(kPIDStillStoreSourceOrientation, false, 0, 0, 1),
      mClipLength(kPIDStillStoreClipLength, false, 2, 1, 9999),
      mCaptureVideo(kPIDStillStoreCaptureVideo, false, true),
      mCaptureKey(kPIDStillStoreCaptureKey, false, false),
      mCaptureAudio(kPIDStillStoreCaptureAudio, false, false),
      mFenceSize(kPIDStillStoreFenceSize, false, 0, 0, 4),
      mPosnVert(kPIDStillStorePosnVert, false, 0.0f, -10.0f, 10.0f),
      mPosnHoriz(kPIDStillStorePosnHoriz, false, 0.0f, -17.0f, 17.0f),
      mRecordedClipLength(kPIDStillStoreRecordedClipLength, true, 0, 0, 9999) {
    mName = "ImageStoreInput";
}

CFrFeatureImageStoreInput::~CFrFeatureImageStoreInput() = default;

void CFrFeatureImageStoreInput::fieldStep() {}
void CFrFeatureImageStoreInput::fillInputRecord(CImageStoreInputRecord&) {}
void CFrFeatureImageStoreInput::requestMonitor() {}
void CFrFeatureImageStoreInput::cancelMonitor() {}
void CFrFeatureImageStoreInput::requestGrab() {}
void CFrFeatureImageStoreInput::requestClearAndRecord() {}
void CFrFeatureImageStoreInput::setClipLength(uint16_t) {}
uint32_t CFrFeatureImageStoreInput::getFieldCounter() const { return 0; }
bool CFrFeatureImageStoreInput::takePendingItem(uint32_t&, uint32_t&) { return false; }
void CFrFeatureImageStoreInput::assignSuite(int32_t) {}
void CFrFeatureImageStoreInput::releaseSuite() {}
uint32_t CFrFeatureImageStoreInput::getRecordStatus() const { return 0; }
bool CFrFeatureImageStoreInput::isCapturingVideo() const { return true; }
bool CFrFeatureImageStoreInput::isCapturingKey() const { return false; }
uint32_t CFrFeatureImageStoreInput::getSourceOrientation() const { return 0; }
uint16_t CFrFeatureImageStoreInput::effectiveClipLength() { return 2; }
uint32_t CFrFeatureImageStoreInput::componentsValue() const { return 0; }
void CFrFeatureImageStoreInput::setMachine(MachineSlot, CImageStoreInputMachine*) {}
uint32_t CFrFeatureImageStoreInput::deliver(CFrameMsg& msg) { return CFrFeatureBase::deliver(msg); }
uint32_t CFrFeatureImageStoreInput::processMsg(CFrameMsg& msg) { return CFrFeatureBase::processMsg(msg); }
uint16_t CFrFeatureImageStoreInput::setAbs(CPISetData*) { return 0; }
uint16_t CFrFeatureImageStoreInput::setRel(CPISetData*) { return 0; }
void CFrFeatureImageStoreInput::enjoyEvent(CpiEventData*) {}
void CFrFeatureImageStoreInput::writeXml(CNVXmlNodeRef) {}
void CFrFeatureImageStoreInput::readXml(CNVXmlNodeRef) {}
