/*
 * Builds a keyer's four load and save mode parameters and four page validity flags, enters them in
 * the keyer's registry and answers messages for them. One static member table drives the register
 * list, the XML and the page store attachment, so these stay in step. What the constructor
 * registers, the destructor takes out again.
 */
#include "features/subfeatures/FrFeatureKeyStore.h"

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "features/subfeatures/SubFeature.h"

namespace {

// Fill and cut share these limits. Load modes start at the top of 1 to 7, so 0 is no load mode;
// save modes start at 0.
constexpr int16_t kLoadDefault = 7, kLoadMin = 1, kLoadMax = 7;
constexpr int16_t kSaveDefault = 0, kSaveMin = 0, kSaveMax = 4;

}  // namespace

// The validity flags have no entry here, so the table's register and XML work passes them by.
const CSubFeatureTable<CFrFeatureKeyStore, CFrFeatureKeyStore::kNumRegMembers> CFrFeatureKeyStore::kMembers = {
    {{
        subfeature::value<CRegParamTag, &CFrFeatureKeyStore::mLoadFill>(),
        subfeature::value<CRegParamTag, &CFrFeatureKeyStore::mLoadCut>(),
        subfeature::value<CRegParamTag, &CFrFeatureKeyStore::mSaveFill>(),
        subfeature::value<CRegParamTag, &CFrFeatureKeyStore::mSaveCut>(),
    }},
    {4, {0, 1, 2, 3}},
    {0, {}},
    {4, {0, 1, 2, 3}},
};

CFrFeatureKeyStore::CFrFeatureKeyStore(const CDeviceID& did, const CFrameID& fid, ObjMap& registry)
    : CFrFeatureBase(did, fid),
      CRegMemberList(did, "KeyStore"),
      mRegistry(registry),
      mLoadFill(kPIDKeyStoreLoadFill, kLoadDefault, kLoadMin, kLoadMax),
      mLoadCut(kPIDKeyStoreLoadCut, kLoadDefault, kLoadMin, kLoadMax),
      mSaveFill(kPIDKeyStoreSaveFill, kSaveDefault, kSaveMin, kSaveMax),
      mSaveCut(kPIDKeyStoreSaveCut, kSaveDefault, kSaveMin, kSaveMax),
      mValid{{kPIDKeyStorePage1FillValid, false},
             {kPIDKeyStorePage1CutValid, false},
             {kPIDKeyStorePage2FillValid, false},
             {kPIDKeyStorePage2CutValid, false}}
{
    mName = "CFrFeatureKeyStore";
    mSecondText = frfeature::idTextOrHex("", did);
    // The array has to be filled before its pointers are handed to the base class.
    kMembers.fillRegMembers(*this, mRegMembers);
    setRegMembers(mRegMembers.data(), mRegMembers.size());
    for (CParam* p : std::initializer_list<CParam*>{&mLoadFill, &mLoadCut, &mSaveFill, &mSaveCut, &mValid[0],
                                                    &mValid[1], &mValid[2], &mValid[3]}) {
        mRegistry.registerObj(did, p, this);
    }
}

CFrFeatureKeyStore::~CFrFeatureKeyStore()
{
    // Relies on the eight PIDs being consecutive, load fill lowest and page 2 cut valid highest.
    // One numbered outside that range would stay registered and leave the registry pointing at a
    // destroyed member.
    for (uint16_t pid = kPIDKeyStoreLoadFill; pid <= kPIDKeyStorePage2CutValid; ++pid) {
        mRegistry.unregisterObj(pid, getDID());
    }
}

uint32_t CFrFeatureKeyStore::deliver(CFrameMsg& msg)
{
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureKeyStore::processMsg(CFrameMsg& msg)
{
    // The key store keeps no text state: a custom action has nothing to do.
    if (msg.mOpType == kIOCOpTypeOpActionCustom) return kIOCFail;
    return processSubFeatureMsg(*this, msg, CSubFeatureMsgForm{});
}

void CFrFeatureKeyStore::writeRegisterXml(CNVXmlNodeRef element)
{
    kMembers.saveXml(*this, element);
}

void CFrFeatureKeyStore::readRegisterXml(CNVXmlNodeRef element)
{
    kMembers.loadXml(*this, element);
}

void CFrFeatureKeyStore::attachRegisters(CEMemPageStore& pages)
{
    kMembers.attach(*this, pages);
}
