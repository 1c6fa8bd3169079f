/*
 * Holds the parts of the message that need no template: resetting it for reuse, working out which
 * sender the target should see, and printing routing errors. The routing templates call the report
 * functions when a tier or child is missing, then return the matching result code themselves. Only
 * reportUnsupportedOpType also supplies the code, so a handler can return its call directly.
 */
#include "api/cpi/FrameMsg.h"

#include <iostream>
#include <sstream>

namespace {

// Indexed by result code.
const char* const kIOCResultNames[] = {
    "kIOCFail",
    "kIOCSuccess",
    "kIOCTargetNotResolved",
    "kIOCTargetPointerNULL",
    "kIOCTargetTIDOutOfBounds",
    "kIOCDeliverOpNotSupported",
    "kIOCProcessMsgOpNotSupported",
    "kIOCOpTypeNotSupported",
    "kIOCParamPIDNotInFeature",
    "kIOCActionBlocked",
    "kIOCRegisterSubMapOnly",
    "kIOCEventSuccess",
    "kIOCReturnTypeAll",
};

// Pairs of (logical sender kind, sender kind) for which the target knows the
// sender by its own identifier.
struct CSenderPair {
    uint32_t logicalKind;
    uint32_t senderKind;
};

// Matched in order and in this direction only: a pair with the two kinds exchanged is not found.
const CSenderPair kSenderItselfPairs[] = {
    {kDIDAuxBusSuiteGroup, kDIDAuxVVK},
    {kDIDStillStore, kDIDStillStoreOutput},
    {kDIDStillStore, kDIDStillStoreInputBus},
};

}  // namespace

const char* getIOCResultName(uint32_t result)
{
    // The code is unsigned, so one comparison covers every value outside the table. The names must
    // stay in the order of eIOCResult, since the code is the index.
    return result < sizeof kIOCResultNames / sizeof kIOCResultNames[0] ? kIOCResultNames[result] : "???";
}

// The data type survives, yet getListData answers null after a reset because the list pointer is
// cleared.
void CFrameMsg::reset()
{
    mPID = 0;
    mCPID = -1;
    for (uint32_t& arg : mArg) {
        arg = 0;
    }
    mText.clear();
    mCustomData = nullptr;
    mSetData = nullptr;
    mListData = nullptr;
    mEventData = nullptr;
    mResultParam = nullptr;
    mResultList = nullptr;
    mResultEvent = nullptr;
    mReturnData = nullptr;
    mOpType = kIOCOpTypeNone;
    mRouteLocal = 0;
    mResolveTarget = 0;
    mHandlerStatus = 0;
    mSenderDID = CDeviceID();
    mLogicalSenderDID = CDeviceID(0u);
}

CDeviceID CFrameMsg::getLogicalSenderDID() const
{
    const uint32_t logical = mLogicalSenderDID.getIDValue();
    const uint32_t sender = mSenderDID.getIDValue();
    // The top byte of an identifier is its kind; the bits below it tell apart the objects of that
    // kind.
    const uint32_t logicalKind = logical >> 24;
    const uint32_t senderKind = sender >> 24;
    if (logicalKind == senderKind) {
        return mLogicalSenderDID;
    }
    // With low bytes 0x12 in the logical sender and 0x34 in the sender, the result keeps 0x2 from
    // the logical one, takes 0x30 from the sender and moves the logical 0x10 up to 0x100, giving
    // 0x132 below the partition kind.
    if (logicalKind == kDIDME && senderKind == kDIDMEPartition) {
        // The sender's partition on the logical sender's M/E and level.
        const uint32_t value = (uint32_t(kDIDMEPartition) << 24) | (logical & 0xFu) | (sender & 0xF0u) |
                               ((logical & 0xF0u) << 4);
        return CDeviceID(value);
    }
    for (const CSenderPair& pair : kSenderItselfPairs) {
        if (pair.logicalKind == logicalKind && pair.senderKind == senderKind) {
            return mSenderDID;
        }
    }
    // Reached only when no rule relates the two kinds; the message still gets a usable answer.
    std::cout << "ERROR: CFrameMsg::getLogicalSenderDID " << mLogicalSenderDID << ' ' << mSenderDID << std::endl;
    return mLogicalSenderDID;
}

namespace framemsg {

void reportTierDepthOutOfBounds()
{
    std::cout << "ERROR: tier depth is out of bounds" << std::endl;
}

void reportTierDepthReturningRoot()
{
    std::cout << "ERROR: tier depth is out of bounds, returning root tier" << std::endl;
}

void reportTarget(const CFrameMsg& msg)
{
    // Formatted apart: the shared stream's format flags are not changed
    // under another thread reporting at the same time.
    std::ostringstream out;
    // The hex setting stays on for the tiers below, so tier 10 prints as "a".
    out << "DID = " << msg.mTargetDID << ", PID = " << std::hex << msg.mPID << ", FID=";
    // Prints all seven tiers whatever the depth: the root gives 1:0:0:0:0:0:0: with a closing
    // colon.
    for (uint16_t tier : msg.mTargetFID.mTier) {
        out << tier << ':';
    }
    std::cout << out.str() << std::endl;
}

void reportTargetPointerNull(const CFrameMsg& msg, const char* name)
{
    std::cout << "ERROR: Message target pointer NULL " << (name != nullptr ? name : "") << "::deliver()"
              << std::endl;
    reportTarget(msg);
}

void reportTargetTIDOutOfBounds(const CFrameMsg& msg, const char* name)
{
    std::cout << "ERROR: Message target TID out of bounds" << (name != nullptr ? name : "") << "::deliver()"
              << std::endl;
    reportTarget(msg);
}

uint32_t reportUnsupportedOpType(const char* name)
{
    std::cout << "ERROR: " << (name != nullptr ? name : "") << "::processMsg() called with un-supported optype."
              << std::endl;
    return kIOCOpTypeNotSupported;
}

}  // namespace framemsg
