// What explains a call into an aux bus made again: the bus refuses an entry
// when another one held it past its 50 ms wait, and reports a refusal at
// most once a second.
#pragma once

#include <string>

#include "tests/support/Resends.h"

namespace auxbustest {

inline testsupport::ResendRule auxBusRule(const std::string& step) {
    testsupport::ResendRule rule;
    rule.step = step;
    rule.refusals = {"CFrFeatureAuxVVKBus: bus busy for 50 ms, call refused"};
    rule.pauseMs = 50;
    rule.refusalLookbackMs = 1000;
    return rule;
}

}  // namespace auxbustest
