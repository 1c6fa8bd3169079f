// What explains a call into an aux bus made again: the bus refuses an entry
// when another one held it past its 50 ms wait, and reports a refusal at
// most once a second.
#pragma once

#include <string>

#include "tests/support/Resends.h"

namespace auxbustest {

// The caller sets `after` to when its previous step took effect: a refusal
// the bus printed before then was of that step or an earlier one.
inline testsupport::ResendRule auxBusRule(const std::string& step) {
    testsupport::ResendRule rule;
    rule.step = step;
    rule.refusals = {"CFrFeatureAuxVVKBus: bus busy for 50 ms, call refused"};
    // The entry takes the bus's lock within 50 ms: only a holder, or the
    // entering thread, held up for the whole wait has it refused.
    rule.pauseMs = 50;
    // A refusal within a second of the last one reported is not reported.
    rule.refusalLookbackMs = 1000;
    return rule;
}

}  // namespace auxbustest
