/*
 * Handles the device before the channel in XML, text and page storage, so what is written can be
 * read back in the same order. The constructor lists both parameters for the register operations
 * of the base class and enters them in the owner's registry; the destructor takes them out again.
 */
#include "features/subfeatures/FrFExtDpmInfo.h"

#include "emem/AdtParam.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/RegParamXml.h"
#include "emem/EMemPage.h"

namespace {

constexpr int16_t kDeviceMax = 1;
constexpr int16_t kChannelMax = 8;
// The channel starts at the top of its range 0 to 8, while the device starts at 0.
constexpr int16_t kChannelDefault = 8;

}  // namespace

CFrFExtDpmInfo::CFrFExtDpmInfo(const CDeviceID& did, ObjMap& registry)
    : CFrSubFeature("CFrFExtDpmInfo", "ExtDpm", did, CFrameID()),
      mRegistry(registry),
      mDevice(kPIDEfxSendExternalDPM, 0, 0, kDeviceMax),
      mChannel(kPIDEfxSendExternalDPMChannel, kChannelDefault, 0, kChannelMax),
      mRegMembers{&mDevice, &mChannel}
{
    setRegMembers(mRegMembers.data(), mRegMembers.size());
    mRegistry.registerObj(did, &mDevice, this);
    mRegistry.registerObj(did, &mChannel, this);
}

CFrFExtDpmInfo::~CFrFExtDpmInfo()
{
    mRegistry.unregisterObj(kPIDEfxSendExternalDPM, getDID());
    mRegistry.unregisterObj(kPIDEfxSendExternalDPMChannel, getDID());
}

void CFrFExtDpmInfo::writeRegisterXml(CNVXmlNodeRef element)
{
    saveRegParam<CRegParamTag>(element, mDevice);
    saveRegParam<CRegParamTag>(element, mChannel);
}

void CFrFExtDpmInfo::readRegisterXml(CNVXmlNodeRef element)
{
    loadRegParam<CRegParamTag>(element, mDevice);
    loadRegParam<CRegParamTag>(element, mChannel);
}

void CFrFExtDpmInfo::writeText(std::ostream& out)
{
    writeParamValue(out, mDevice) << '\t';
    writeParamValue(out, mChannel) << '\n';
}

bool CFrFExtDpmInfo::readText(std::istream& in)
{
    // A failed device read ends the && early, so the channel is then left untouched. The order
    // must stay that of writeText.
    return readStateValue(in, mDevice) && readStateValue(in, mChannel);
}

void CFrFExtDpmInfo::attachRegisterParams(CEMemPageStore& pages)
{
    mDevice.attach(pages);
    mChannel.attach(pages);
}
