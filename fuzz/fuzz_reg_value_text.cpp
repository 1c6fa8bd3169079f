// Register value texts (E-MEM files, copy/swap streams) over any bytes, for
// every register leaf kind, as the current value and into a register.
// A number outside a leaf's limits must never be stored: it gives the
// factory default.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "api/cpi/PIDDictionary.h"
#include "emem/RegIntrpParam.h"
#include "emem/RegParamLeaves.h"
#include "emem/RotationParam.h"

namespace {

// One leaf of each kind, with the limits and factory default that checkRange later reads back from
// the leaf itself.
struct Leaves {
    // Declared first, so it is built before the leaves that attach to it and destroyed after them.
    CEMemPageStore store;
    CRegParamTemplate<int16_t> s16{kPIDBorderlineSize, false, 5, -10, 100};
    CRegParamTemplate<uint16_t> u16{kPIDBorderlineKeyBorderType, false, 3, 0, 500};
    CRegParamLinkedTemplate<bool> linkedBool{kPIDPathHoldOn, false, true};
    CRegRangeParamTemplate<float> linkedFloat{kPIDBorderlineOpacity, false, 0.5f, 0.0f, 10.0f};
    CRegParamLinkedTemplate<uint32_t> linkedU32{kPIDBorderlineKeyBorderType, false, 3, 0, 100000};
    CRegParamLinkedTemplate<std::string> linkedString{0, false, std::string("Default"), "Clip"};
    CRegParamLevelTemplate<bool> levelBool{kPIDPathHoldOn, false, true};
    CRegParamLevelTemplate<uint16_t> levelU16{kPIDBorderlineKeyBorderType, false, 1023, 0, 65535};
    CRegParamLevelTemplate<uint32_t> levelU32{kPIDBorderlineKeyBorderType, false, 3, 0, 4000000000u};
    CRegParamLevelTemplate<float> levelFloat{kPIDBorderlineOpacity, false, 0.5f, -100.0f, 100.0f};
    CRegParamLevelTemplate<std::string> levelString{0, false, std::string("---"), "RegName"};
    CRegIntrpParamTemplate<float> intrp{kPIDPathTension, false, 0.5f, -100.0f, 100.0f};
    CRegIntrpParamTemplate<CVector4> rotation{kPIDWipeRotationAngle, false, CVector4()};

    Leaves()
    {
        // Only the leaves named in this constructor are attached to the store; the level leaves
        // are fed without it.
        u16.attach(store);
        linkedBool.attach(store);
        linkedFloat.attach(store);
        linkedU32.attach(store);
        linkedString.attach(store);
        intrp.attach(store);
        rotation.attach(store);
    }
};

template <class P>
void checkRange(P& param, const CEMemReg& reg)
{
    // Both the register's value and the current one are checked, as a read may change either,
    // depending on the target.
    const auto v = param.registerValue(reg);
    const auto c = param.get();
    for (const auto x : {v, c}) {
        // The factory default passes even if it lies outside the limits. For s16, with limits -10
        // to 100 and default 5, a stored 250 would abort, while 5 or 100 passes.
        if ((x < param.getMin() || x > param.getMax()) && x != param.getFactoryDefault()) {
            std::abort();
        }
    }
}

template <class P>
void feed(P& param, const std::string& text, const CRegisterTarget& target, bool ranged)
{
    // A new stream for each call lets every leaf read the text from its first byte, whatever the
    // leaf before it consumed.
    std::istringstream in(text);
    in >> std::boolalpha;
    param.readRegisterValue(in, target);
    std::ostringstream out;
    out << std::boolalpha;
    // Writing back runs the writer on whatever the read left behind; the text itself is not
    // compared.
    param.writeRegisterValue(out, target);
    // The test is made at compile time because strings and vectors do not fit the numeric range
    // check, which must not even be instantiated for them.
    if constexpr (!std::is_same<decltype(param.get()), std::string>::value &&
                  !std::is_same<decltype(param.get()), CVector4>::value) {
        if (ranged) {
            checkRange(param, target.getRegRef());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Leaves leaves;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CRegisterTarget targets[3];
    targets[0].set(7, 0, 0);
    targets[0].mLive = 1;
    // Same register number as the first target, but without the live flag and with a second
    // argument of 0 to 2: 7 bytes give 1.
    targets[1].set(7, size % 3, 0);
    targets[2].set(8, 0, 0);
    targets[2].mMode = 2;
    // The leaves are static, so each target starts from the values left by the one before it, and
    // each input from those of the last input.
    for (const CRegisterTarget& t : targets) {
        feed(leaves.s16, text, t, true);
        feed(leaves.u16, text, t, true);
        // Passing false skips the range check, as it does for the other bool leaf, the strings and
        // the rotation.
        feed(leaves.linkedBool, text, t, false);
        feed(leaves.linkedFloat, text, t, true);
        feed(leaves.linkedU32, text, t, true);
        feed(leaves.linkedString, text, t, false);
        feed(leaves.levelBool, text, t, false);
        feed(leaves.levelU16, text, t, true);
        feed(leaves.levelU32, text, t, true);
        feed(leaves.levelFloat, text, t, true);
        feed(leaves.levelString, text, t, false);
        feed(leaves.intrp, text, t, true);
        feed(leaves.rotation, text, t, false);
    }
    return 0;
}
