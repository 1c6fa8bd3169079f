// Helpers of the keyer tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "api/cpi/ParamTemplates.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"

namespace keyertest {

// A keyer parameter as its M/E's registry holds it.
template <typename T>
CParamBaseTemplate<T>& param(CFrFeatureKeyer& k, uint16_t pid) {
    CParam* p = k.getOwnerME()->getObjMap().getAppParamObject(pid, k.getDID().getIDValue(), 0);
    auto* typed = dynamic_cast<CParamBaseTemplate<T>*>(p);
    EXPECT_NE(typed, nullptr) << pid;
    return *typed;
}

}  // namespace keyertest
