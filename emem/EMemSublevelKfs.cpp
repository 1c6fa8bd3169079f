/*
 * Keeps a sublevel's keyframed registers. Storing, modifying, clearing, cutting and pasting go
 * first to mTimeline, which edits the keyframe list and answers whether it took the change; the
 * owner then gets a CEMemLearnRequest, and the register's empty flag is brought into line. The XML
 * half writes one register's keyframes and reads them back. While it does so, the shared
 * gRegisterTarget is pointed at each keyframe's page before the nested object nodes are handled,
 * and is put back to page 0 and keyframe 1 at the end.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <iostream>
#include <locale>
#include <sstream>

#include "emem/EMemSublevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/KfClipboardOps.h"
#include "frame/api/HardwareSupport/VideoStandardTable.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"

namespace {

constexpr uint16_t kKeyframeMissing = 1019;
// The suite state's custom action 1 (a status message for every panel) and
// its duration form: seconds in mArg[1] (low word) and mArg[2].
constexpr int16_t kSuiteStateMessageForAll = 1;
constexpr uint32_t kTypePair64 = 4;
constexpr uint32_t kTimelineMessageSeconds = 10;

// Both callers pass the keyframe's position counted from 1, not the ID written in the file.
void reportKeyframeMissing(uint32_t number)
{
    std::cout << "FileOps Error: " << getFileOpsResultText(kKeyframeMissing) << "\n"
              << " error Message: " << number << std::endl;
}

// The classic locale keeps the decimal separator a point whatever the global locale is, so a saved
// time reads back elsewhere. The stream's default precision of six significant digits applies:
// 12.345678 is written as 12.3457.
std::string floatText(float value)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

// A keyframe's time from the file: missing, not a number, not finite,
// negative or past the latest time a timeline holds keeps the previous
// time, so that nothing out of range is ever converted.
float readTime(CNVXmlNodeRef keyframe, float previous)
{
    ParamBasicXML param("KeyframeDuration", "dAdt", "");
    xmlReadParamNode(keyframe, param);
    float value = 0.0f;
    if (param.node.isNull() || !nvxml::parseFloat(param.value, value) || !std::isfinite(value) || value < 0.0f ||
        double(value) > CKeyframeTimeline::kLatestTime) {
        return previous;
    }
    return value;
}

bool readPause(CNVXmlNodeRef keyframe)
{
    ParamBasicXML param("KeyframePause", "dAdt", "");
    xmlReadParamNode(keyframe, param);
    bool value = false;
    // A missing or unreadable element counts as no pause.
    return !param.node.isNull() && nvxml::parseBool(param.value, value) && value;
}

// "KeyframeCount"; 0 when missing or not a count.
uint32_t readCount(CNVXmlNodeRef node)
{
    ParamBasicXML param("KeyframeCount", "dAdt", "");
    xmlReadParamNode(node, param);
    uint32_t count = 0;
    if (param.node.isNull() || !nvxml::parseUInt32(param.value, count)) {
        return 0;
    }
    return count;
}

// Takes the word's bits as a float without converting the number: 0x3F800000 gives 1.0. The memcpy
// avoids the undefined behaviour of reading through a cast pointer.
float wordFloat(uint32_t word)
{
    float value = 0.0f;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

// The inverse of wordFloat, so a float passes through the uint32_t value arrays bit for bit.
uint32_t floatWord(float value)
{
    uint32_t word = 0;
    std::memcpy(&word, &value, sizeof word);
    return word;
}

// Half a millisecond is added before the cast cuts off the fraction, so times from 0 up round to
// the nearest millisecond: 1.0004 gives 1000 and 1.0006 gives 1001.
int64_t truncatedMs(double time)
{
    return static_cast<int64_t>((time + 0.0005) * 1000.0);
}

}  // namespace

CEMemSublevelKfs::CEMemSublevelKfs(const CDeviceID& did, const CFrameID& fid, ObjMap& registry,
                                   CSublevelFeatureIface* owner)
    : CEMemSublevel(did, fid, registry, owner, true)
{
    mName = "CEMemSublevelKfs";
}

// ---- register operations ----

void CEMemSublevelKfs::clearRegister(const CEMemReg& reg, bool flag)
{
    mTimeline.clearRegister(reg);
    CEMemSublevel::clearRegister(reg, flag);
}

// A request with mSkip set goes to the base class and leaves the keyframes alone.
void CEMemSublevelKfs::learnRequest(const CSublevelLearnRequest& request)
{
    if (request.mSkip != 0) {
        CEMemSublevel::learnRequest(request);
        return;
    }
    // One keyframe at time 0 replaces the register's keyframes.
    mTimeline.clearRegister(request.mRegister);
    CEMemLearnRequest op(CEMemLearnRequest::kStore, request.mRegister, false, gEMemRegNone);
    // Set without asking isRegisterEmpty, because the register's keyframes were cleared just
    // above.
    op.mWasEmpty = 1;
    op.mDeviceLearn = CDeviceLearnScope::active() ? 1 : 0;
    if (mTimeline.addKeyframe(op, 0.0f, 0, 0.0f, 0.0f) == -1) {
        return;
    }
    sendToOwner(op);
    setRegisterEmpty(request.mRegister, false);
}

// A register is held in three places, the keyframe list, the pages and the base class, so all
// three have to be copied for the target to match.
void CEMemSublevelKfs::copyRegister(const CEMemReg& from, const CEMemReg& to)
{
    mTimeline.copyRegister(from, to);
    mPages.copyRegisterPages(from, to);
    CEMemSublevel::copyRegister(from, to);
}

void CEMemSublevelKfs::shiftKeyframes(float time, float delta)
{
    mTimeline.shiftKeyframes(time, delta);
}

int CEMemSublevelKfs::moveCurrentKeyframe(float time, bool relative)
{
    return mTimeline.moveCurrentKeyframe(time, relative);
}

// Redirects the command from a register to its current keyframe by overwriting cmd.mRegister,
// which the caller sees through the reference. The register is selected first because the timeline
// queries that follow take no register argument. With nothing stored, cmd stays as it came.
void CEMemSublevelKfs::startStep(CSublevelCmd& cmd)
{
    selectTimelineRegister(cmd.mRegister);
    if (!isRegisterEmpty(cmd.mRegister) && !mTimeline.isEmpty()) {
        cmd.mRegister = getCurrentKeyframeRegister();
        // The fresh request names the same keyframe as source and target, so nothing of an earlier
        // move between keyframes is carried on.
        if (cmd.mResetInterp) {
            mInterp = CEMemRecallRequest();
            mInterp.mSource = cmd.mRegister;
            mInterp.mTarget = cmd.mRegister;
        }
    }
}

// Unlike startStep this selects no register; it relies on the selection already made in the
// timeline. Nothing is recalled while mBusy is nonzero.
void CEMemSublevelKfs::recallStep(CSublevelCmd& cmd)
{
    if (mBusy != 0 || isRegisterEmpty(cmd.mRegister) || mTimeline.isEmpty()) {
        return;
    }
    cmd.mRegister = getCurrentKeyframeRegister();
    if (mOwner != nullptr) {
        mOwner->recallRegister(cmd.mRegister);
    }
}

void CEMemSublevelKfs::recallAtTime(CSublevelCmd& cmd)
{
    if (mBusy != 0 || isRegisterEmpty(cmd.mRegister)) {
        return;
    }
    selectTimelineRegister(cmd.mRegister);
    // A register can hold values without having keyframes; the base class recalls those.
    if (mTimeline.isEmpty()) {
        CEMemSublevel::recallAtTime(cmd);
        return;
    }
    // The effect time between the register's keyframes.
    applyStep(cmd);
}

// The common end of store, storeIfSet and modifyKeyframe. The answer is worked out as an argument,
// so the timeline has finished with op by the time it is sent, and op comes by reference, so what
// the timeline wrote into it goes along. The register is named with page 0 because the empty flag
// belongs to the whole register, not to one keyframe's page.
int32_t CEMemSublevel::sendUnlessRefused(const CEMemLearnRequest& op, int answer)
{
    const CEMemReg reg{op.mRegister.mRegister, 0};
    if (answer == -1) {
        // Refused: the parameters' change tracking is reset, no value moves.
        sendToOwner(CEMemLearnRequest(CEMemLearnRequest::kAcknowledge, reg, false, gEMemRegNone));
        return -1;
    }
    sendToOwner(op);
    setRegisterEmpty(reg, false);
    return answer;
}

int32_t CEMemSublevelKfs::store(CSublevelCmd& cmd)
{
    CEMemLearnRequest op(CEMemLearnRequest::kStore, cmd.mRegister, false, gEMemRegNone);
    // Has to be read before the keyframe is added, since an accepted store marks the register as
    // filled.
    op.mWasEmpty = isRegisterEmpty(cmd.mRegister) ? 1 : 0;
    op.mStoreArg.mTime = cmd.mTime;
    return sendUnlessRefused(
        op, mTimeline.addKeyframe(op, cmd.mTime, cmd.mMode, cmd.mShift, cmd.mLast));
}

int32_t CEMemSublevelKfs::storeIfSet(CSublevelCmd& cmd)
{
    CEMemLearnRequest op(CEMemLearnRequest::kStoreIfSet, cmd.mRegister, false, gEMemRegNone);
    op.mStoreIfSet = cmd.mFlag0;
    op.mAltUpdate = cmd.mFlag1;
    op.mCommandWord = cmd.mWord;
    op.mStoreArg.mTime = cmd.mTime;
    return sendUnlessRefused(op, mTimeline.modifyKeyframe(op, cmd.mTime, cmd.mMode));
}

// The removal record only serves the timeline call; it is not sent to the owner from here.
void CEMemSublevelKfs::clearRequest(CSublevelCmd& cmd)
{
    CEMemLearnRequest removal(CEMemLearnRequest::kClear, cmd.mRegister, false, gEMemRegNone);
    mTimeline.deleteKeyframeAt(removal, cmd.mTime);
    CEMemSublevel::clearRequest(cmd);
}

int32_t CEMemSublevelKfs::resetInterpolation(CSublevelCmd& cmd)
{
    CEMemSublevel::resetInterpolation(cmd);
    // A clipboard command can ride along with the reset, and 0 means there is none. Time and shift
    // are packed as float bits, the form clipboardKeyframes unpacks; it does not read the fourth
    // word.
    if (cmd.mClipboardCommand == 0) return 0;
    const uint32_t values[4] = {cmd.mClipboardCommand, floatWord(cmd.mTime), floatWord(cmd.mShift), 0};
    return clipboardKeyframes(cmd.mClipboardRegister, values);
}

// values[0] picks the operation, 1 copy, 2 cut, 3 paste, and any other value answers 0 without
// touching the timeline. values[1] and values[2] carry float bits.
int32_t CEMemSublevelKfs::clipboardKeyframes(const CEMemReg& reg, const uint32_t (&values)[4], size_t selected)
{
    const CEMemReg edited{reg.mRegister, 0};
    if (!edited.holdsValues()) return 0;
    std::unique_ptr<CKfClipboardOp> op;
    switch (values[0]) {
    case 1:
        op = std::make_unique<CKfCopyOp>(edited, gEMemRegKfClipboard);
        break;
    case 2:
        op = std::make_unique<CKfCutOp>(edited, gEMemRegKfClipboard);
        break;
    case 3:
        // Paste reads from the clipboard register, so source and target are swapped against copy
        // and cut.
        op = std::make_unique<CKfPasteOp>(gEMemRegKfClipboard, edited);
        break;
    default:
        return 0;
    }
    const int answer = mTimeline.applyOp(*op, wordFloat(values[1]), wordFloat(values[2]), 0, selected, 0);
    if (answer != 0) {
        sendToOwner(CEMemLearnRequest(CEMemLearnRequest::kAcknowledge, edited, false, gEMemRegNone));
    }
    // The empty flags are read back from the timeline instead of being derived from the command,
    // so they also hold after an operation that failed or changed nothing.
    setRegisterEmpty(gEMemRegKfClipboard, mTimeline.isRegisterEmpty(gEMemRegKfClipboard));
    if (op->modifiesRegister()) setRegisterEmpty(edited, mTimeline.isRegisterEmpty(edited));
    return answer;
}

// which 0 selects register a; any other value renumbers the edit list and ignores a.
void CEMemSublevelKfs::keyframeListOp(int which, uint32_t a, uint32_t)
{
    if (which == 0) {
        mTimeline.selectRegister(CEMemReg{a, 0});
    } else {
        mTimeline.getEditList().renumberAndRefresh();
    }
}

// values[1] is a plain integer; the other three words are float bits.
void CEMemSublevelKfs::insertKeyframe(const CEMemReg& reg, const uint32_t (&values)[4])
{
    CStoreCmd cmd;
    cmd.mRegister = CEMemReg{reg.mRegister, 0};
    cmd.mTime = wordFloat(values[0]);
    cmd.mMode = values[1];
    cmd.mShift = wordFloat(values[2]);
    cmd.mLast = wordFloat(values[3]);
    store(cmd);
}

// mA, mE and mH carry float bits and are converted, mC and mD count as true when nonzero, and mF
// fills two fields of the record.
void CEMemSublevelKfs::modifyKeyframe(const CEMemReg& reg, const CEMemKfModifyValues& values)
{
    const CEMemReg r{reg.mRegister, 0};
    CEMemLearnRequest op(CEMemLearnRequest::kStoreIfSet, r, false, gEMemRegNone);
    op.mAllKfs = values.mF;
    op.mAltUpdate = values.mF;
    op.mAbsolute = values.mG;
    op.mDuration = wordFloat(values.mH);
    const float time = wordFloat(values.mA);
    op.mStoreArg.mTime = time;
    sendUnlessRefused(op, mTimeline.learnKeyframe(op, time, values.mB, values.mC != 0, values.mD != 0,
                                                  wordFloat(values.mE)));
}

void CEMemSublevelKfs::deleteKeyframe(const CEMemReg& reg, const uint32_t (&values)[2])
{
    const CEMemReg r{reg.mRegister, 0};
    if (!r.holdsValues()) return;
    CEMemLearnRequest op(CEMemLearnRequest::kClear, r, false, gEMemRegNone);
    const float time = wordFloat(values[0]);
    op.mStoreArg.mTime = time;
    // The register is opened for editing before the delete, and its empty flag is read afterwards,
    // so removing the last keyframe leaves the register marked empty.
    mTimeline.editRegister(r.mRegister);
    mTimeline.deleteKeyframe(op, time, wordFloat(values[1]));
    sendToOwner(op);
    setRegisterEmpty(r, mTimeline.isRegisterEmpty(r));
}

// ---- one register's XML ----

void CEMemSublevelKfs::saveRegisterXml(CNVXmlNodeRef node)
{
    // The register comes from gRegisterTarget, so the caller must have set it before the save.
    const CEMemReg reg{gRegisterTarget.mRegister, 0};
    if (!saveRegisterHead(node, reg)) {
        return;
    }
    const int listed = mTimeline.keyframeCount(reg);
    // A negative count is taken as none; cast directly, -1 would become 4294967295 and drive the
    // loop below.
    const uint32_t count = listed > 0 ? uint32_t(listed) : 0;
    ParamBasicXML countParam("KeyframeCount", "dAdt", std::to_string(count));
    if (!CNVXmlDoc::instance().writeParamNode(node, countParam)) {
        std::cout << "error writing ParamBasicXML - " << countParam.name << " tag name: " << countParam.tag
                  << std::endl;
    }
    for (uint32_t k = 1; k <= count; ++k) {
        gRegisterTarget.mMode = 1;
        // Stored keyframe IDs count from 0.
        SectionXML section{"Keyframe", std::to_string(k - 1), "obj", {}};
        xmlWriteSection(node, section);
        CKeyframe keyframe;
        if (!mTimeline.findKeyframe(reg, k, keyframe)) {
            reportKeyframeMissing(k);
            break;
        }
        gRegisterTarget.set(reg.mRegister, keyframe.mPage, gRegisterTarget.mThird);
        gRegisterTarget.mKeyframe = uint16_t(k);
        // The unscaled time is saved because loading multiplies by the forced-duration scale
        // again: with a scale of 1.5, a saved 2 s is added at 3 s.
        ParamBasicXML duration("KeyframeDuration", "dAdt", floatText(keyframe.mUnscaledTime));
        writeParamBasicXML(section.node, duration);
        ParamBasicXML pause("KeyframePause", "dAdt", keyframe.mPause ? "true" : "false");
        writeParamBasicXML(section.node, pause);
        saveObjNode(section.node, *mOwner);
    }
    // Reached after a missing keyframe too, so the shared target does not stay on a keyframe's
    // page.
    gRegisterTarget.set(reg.mRegister, 0, gRegisterTarget.mThird);
    gRegisterTarget.mKeyframe = 1;
    gRegisterTarget.mMode = 1;
}

void CEMemSublevelKfs::doEMemLoad(CNVXmlNodeRef node)
{
    const CEMemReg reg{gRegisterTarget.mRegister, 0};
    if (loadWorkingBuffer(node, reg)) {
        return;
    }
    const bool empty = readRegEmpty(node);
    setRegisterEmpty(reg, empty);
    // Keyframes that are not in the file do not survive.
    clearRegister(reg, true);
    if (!empty && reg.holdsValues()) {
        loadKeyframes(node, reg);
    }
    mBusy = 0;
}

void CEMemSublevelKfs::loadKeyframes(CNVXmlNodeRef node, const CEMemReg& reg)
{
    const uint32_t count = readCount(node);
    const float forced = getForcedDurScaler();
    // A forced scale of 0 or one that is not finite means no scaling; multiplying by 0 would put
    // every keyframe at time 0.
    const float scaler = forced == 0.0f || !std::isfinite(forced) ? 1.0f : forced;
    // Far enough below 0 that a first keyframe at time 0 passes the spacing test.
    double previous = -100000.0;
    float t = 0.0f;
    // The "Keyframe" children in document order, whatever their IDs, and
    // never more than the count, the children or the timeline hold.
    uint32_t k = 0;
    for (pugi::xml_node child = node.node().child("Keyframe"); child && k < count && k < kMaxLoadedKeyframes + 1;
         child = child.next_sibling("Keyframe")) {
        ++k;
        gRegisterTarget.mMode = 1;
        const CNVXmlNodeRef element(child);
        t = readTime(element, t);
        const bool pause = readPause(element);
        // Rounds to the nearest 1/3000 s: 0.5001 is 1500.3 steps, becomes 1500 and gives 0.5.
        double time = std::floor(double(t) * 3000.0 + 0.5) / 3000.0;
        // A keyframe less than 1/240 s after the previous one, compared in whole milliseconds, or
        // before it, is moved to one frame after it. With the previous at 2.0 the limit is 2004
        // ms: 2.003 is moved, to 2.04 at 25 frames per second, and 2.004 stays.
        if (truncatedMs(time) < truncatedMs(previous + 1.0 / 240.0)) {
            CVideoStandardTable standards;
            time = previous + 1.0 / double(standards.getFrameRateFloat());
            std::cout << "Warning: duplicate keyframe time adjusted for E-MEM " << reg.mRegister << std::endl;
            postTimelineAdjusted(reg.mRegister);
        }
        // Both take the adjusted time, so the next keyframe is measured from where this one
        // landed, and one without a readable time falls back to it and is moved on by a frame.
        // Both stay unscaled.
        previous = time;
        t = float(time);
        CEMemLearnRequest op(CEMemLearnRequest::kStore, reg, false, gEMemRegNone);
        op.mKeepUndo = 0;
        op.mFromWorkingBuffer = true;
        op.mFirstKeyframe = 1;
        op.mBatch = 1;
        op.mWasEmpty = 1;
        if (mTimeline.addKeyframe(op, t * scaler, pause ? 2 : 0, 0.0f, 1.0f) == -1) {
            reportKeyframeMissing(k);
            break;
        }
        op.mAdjustValid = 1;
        // Asked with the scaled time, the same value the keyframe was added with.
        mTimeline.fillNeighbours(t * scaler, op);
        // The keyframe's page takes the working buffer's values, then the
        // file's overwrite them.
        sendToOwner(op);
        // The page is taken from op after the timeline has handled it; reg itself has page 0.
        gRegisterTarget.set(reg.mRegister, op.mRegister.mPage, gRegisterTarget.mThird);
        gRegisterTarget.mKeyframe = uint16_t(k);
        if (mOwner != nullptr) {
            loadObjNode(element, *mOwner);
        }
    }
    // The loaded keyframes take the level's forced-duration scale.
    mTimeline.assignRegister(reg, scaler);
    CEMemLearnRequest loaded(CEMemLearnRequest::kLoaded, reg, false, gEMemRegNone);
    loaded.mBatch = 1;
    listKeyframes(reg, loaded.mParams);
    sendToOwner(loaded);
    // Holds even when no keyframe was read; recallAtTime then takes the base class's way.
    setRegisterEmpty(reg, false);
    gRegisterTarget.set(reg.mRegister, 0, gRegisterTarget.mThird);
    gRegisterTarget.mKeyframe = 1;
    gRegisterTarget.mMode = 1;
}

void CEMemSublevelKfs::postTimelineAdjusted(uint16_t reg)
{
    // The longest text, with the five digits of 65535, is 30 characters and fits.
    char text[48];
    // At least two digits ("E-MEM 05").
    std::snprintf(text, sizeof text, "E-MEM %.2d timeline adjusted!", int(reg));
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = kSuiteStateMessageForAll;
    msg.mSenderDID = getDID();
    msg.mTargetDID = CDeviceID(kDIDSystem, 2, 0, 0);
    msg.mLogicalSenderDID = CDeviceID();
    msg.mText = text;
    msg.mTextType = kMsgTextPayload;
    msg.mArg[1] = kTimelineMessageSeconds;
    msg.mArg[2] = 0;
    msg.mArgType = kTypePair64;
    // A failed delivery is only logged, and loading goes on.
    if (deliverEMemMessage(msg) != kIOCSuccess) {
        std::cout << "CEMemSublevelKfs::doEMemLoad() failed to deliver msg to suite state." << std::endl;
    }
}
