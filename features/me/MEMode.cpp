#include "features/me/MEMode.h"

CMEMode::CMEMode(const CDeviceID& did, ResourceMgr*, ObjMap&, CPGMOutput* const* keyStacks, CFrFeatureME* me,
                 const char* name)
    : CFrFeatureBase(did), mKeyStacks(keyStacks), mME(me)
{
    mName = name;
}
