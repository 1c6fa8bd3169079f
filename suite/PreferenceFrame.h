// What every preference object of a suite or panel profile shares beyond
// its base: the names of its per-element parameters and the mailbox of an
// object that only answers registration.
#pragma once

#include <cstdint>
#include <string>

class CFrFeatureBase;
class CFrameMsg;

namespace preferences {

// The PID's name without "kPID", "_" and the element's part:
// ("MEKeyChain", "3") gives "MEKeyChain_3".
std::string elementName(uint16_t pid, const std::string& element);
// Registration answers with the object's identifier (1); any other
// operation prints "ERROR: <class>::processMsg() called with un-supported
// optype." and answers 7.
uint32_t processRegisterOnly(CFrFeatureBase& object, CFrameMsg& msg);

}  // namespace preferences
