// The M/E's part in E-MEM and copy/swap: its register operations, its
// register XML, its copy/swap text and its sublevel's recall operations.
#include <istream>
#include <ostream>

#include "emem/AdtParam.h"
#include "emem/RegParamXml.h"
#include "emem/EMemXml.h"
#include "features/me/FrFeatureBkgdBusPair.h"
#include "features/me/FrFeatureME.h"
#include "features/me/FrFeaturePartition.h"
#include "features/subfeatures/FrFeatureComplexWipe.h"

namespace {

// Registers of 1004 and above other than 1023 (none) act as 999.
CEMemReg normalised(const CEMemReg& reg) { return CEMemReg(reg.mRegister, reg.mPage); }

// The name goes into the "ME_Type" header that writeText opens, and readText matches "HalfME" and
// "EDPM" literally to learn the source's type, so the spellings here and there must stay the same.
// For an avatar outside the three types the answer is null and writeText opens no section.
const char* meTypeName(int avatar)
{
    switch (avatar) {
    case CFrFeatureME::kMETypeFull:
        return "FullME";
    case CFrFeatureME::kMETypeHalf:
        return "HalfME";
    case CFrFeatureME::kMETypeDPM:
        return "EDPM";
    default:
        return nullptr;
    }
}

// Copy codes of the parts' whole state with their assignments.
constexpr uint32_t kPartCopyWrite = 22, kPartCopyRead = 23;
// readText compares this with the tag of the section ahead to know that the source's surplus
// keyers are behind it.
const char* const kBkgdTag = "Background";
// At most this many sections are passed over looking for the backgrounds.
constexpr int kMaxSkippedSections = 4;

// The context a part without a section of its own is called with.
void setPartValues(CTextStateIface& part, uint16_t a, uint32_t b)
{
    // These values stay in the part after the call, so all four are written each time; otherwise C
    // and D could still hold the context of an earlier operation.
    part.mValueA = a;
    part.mValueB = b;
    part.mValueC = 0;
    part.mValueD = 0;
}

// A part in its own section when it has one; the keyer frames its own.
void savePart(std::ostream& out, CTextStateIface& part, uint16_t a, uint32_t b)
{
    // copySwapSave takes the context in its item, so the part's own value fields are set only on
    // the path without a section.
    if (part.mSection != nullptr) {
        copySwapSave(out, CopySwapItem{&part, a, b, 0, 0});
        return;
    }
    setPartValues(part, a, b);
    part.writeText(out);
}

// Counterpart of savePart; the choice between the two paths depends on the same mSection test, so
// a part must have a section on both sides or on neither.
void loadPart(std::istream& in, CTextStateIface& part, uint16_t a, uint32_t b)
{
    // After a failure the remaining parts are left as they are, which lets readText call this part
    // after part and test the stream once at the end.
    if (in.fail()) return;
    if (part.mSection != nullptr) {
        copySwapLoad(in, CopySwapItem{&part, a, b, 0, 0});
        return;
    }
    setPartValues(part, a, b);
    if (!part.readText(in)) in.setstate(std::ios::failbit);
}

// The tag of the section that follows; empty when none does.
std::string nextSectionTag(std::istream& in)
{
    // With peek set the header is meant to stay unread, so that the skipTextSection or loadPart
    // that follows starts at the same section.
    TextSection next;
    next.peek = 1;
    readTextSectionBegin(in, next);
    return next.tag;
}

}  // namespace

// ---- the sublevel ----

void CMESublevel::applyStep(CSublevelCmd& cmd)
{
    // An empty register ends the step before the base class acts, so neither the M/E's parameters
    // nor its mode and assignments change. recallStep differs: there the base class runs first in
    // any case.
    if (isRegisterEmpty(normalised(cmd.mRegister))) return;
    CEMemSublevelKfsByMap::applyStep(cmd);
    mME->recallFromEventME(mInterp);
}

// The base class gets the command even for an empty register; only the recall of mode and
// assignments is left out then. The register is normalised into a copy, and the command keeps its
// own number.
void CMESublevel::recallStep(CSublevelCmd& cmd)
{
    const CEMemReg reg = normalised(cmd.mRegister);
    CEMemSublevelKfsByMap::recallStep(cmd);
    if (isRegisterEmpty(reg)) return;
    mME->recallME(reg);
}

void CMESublevel::swapWithUserDefault(CSublevelCmd& cmd)
{
    CEMemSublevelKfsByMap::swapWithUserDefault(cmd);
    mME->swapUserDefaultME();
}

void CMESublevel::workingBuffer(CSublevelCmd& cmd)
{
    CEMemSublevelKfsByMap::workingBuffer(cmd);
    mME->workingBufferME(int(cmd.mMode));
}

// ---- the sublevel's side of the M/E ----

std::array<CRegOpsIface*, CFrFeatureME::kNumAssignmentOps> CFrFeatureME::assignmentOps()
{
    // 26 entries: 0 to 17 are three for each keyer, 18 to 21 the backgrounds, 22 to 25 the complex
    // wipes. A wipe that does not exist leaves a null in its place, so callers test each entry. A
    // new kind of assignment also needs kNumAssignmentOps raised, or the index runs past the
    // array.
    std::array<CRegOpsIface*, kNumAssignmentOps> ops{};
    int n = 0;
    for (CFrFeatureKeyer& keyer : mKeyers) {
        ops[size_t(n++)] = &keyer.getSplitAssignParam();
        ops[size_t(n++)] = &keyer.getLevelAssignParam();
        ops[size_t(n++)] = &keyer.getLayeredSplitAssignParam();
    }
    for (CFrFeatureBkgd& bkgd : mBkgds) ops[size_t(n++)] = &bkgd.splitAssignOps();
    for (CFrFeatureComplexWipe* wipe : mComplexWipe) ops[size_t(n++)] = wipe ? &wipe->splitAssignOps() : nullptr;
    return ops;
}

// The assignments come first and the mode last, while recallME takes the mode first. A mode change
// into or out of split itself restores or saves the keyers' assignments, so the two steps cannot
// be exchanged freely.
void CFrFeatureME::recallFromEventME(const CEMemRecallRequest& request)
{
    for (CRegOpsIface* ops : assignmentOps())
        if (ops) ops->recallFromRequest(request);
    mModeParam.recallModeFromRequest(request);
}

void CFrFeatureME::recallME(const CEMemReg& reg)
{
    // Set before anything changes, so that the field task's register calculation does not work
    // from a layout that is only partly recalled.
    mRecallHold.store(4, std::memory_order_relaxed);
    // The levels are noted before the mode recall, since that can already move a keyer. Only the
    // pointers are compared later, so a keyer without a level needs no special case.
    CEMemLevel* levels[kNumKeyers];
    for (int k = 0; k < kNumKeyers; ++k) levels[k] = mKeyers[k].getSublevel().getLevel();
    const bool modeChanged = mModeParam.recallMode(reg);
    for (CRegOpsIface* ops : assignmentOps())
        if (ops) ops->recallRegister(reg);
    // The assignments refresh the M/E as they change, so a keyer may have
    // moved before the refresh below: its level is compared as well.
    bool keyerMoved = refreshMEState();
    for (int k = 0; k < kNumKeyers; ++k) keyerMoved = keyerMoved || levels[k] != mKeyers[k].getSublevel().getLevel();
    // When the mode and all six keyers' levels are as before, the hold is dropped at once and no
    // field is skipped. If, say, only keyer 3 moved to another level, the 4 stays and is counted
    // down field by field.
    if (!modeChanged && !keyerMoved) mRecallHold.store(0, std::memory_order_relaxed);
}

void CFrFeatureME::swapUserDefaultME()
{
    for (CRegOpsIface* ops : assignmentOps())
        if (ops) ops->swapCurrentWithUserDefault();
    mModeParam.swapModeWithUserDefault();
}

void CFrFeatureME::workingBufferME(int kind)
{
    for (CRegOpsIface* ops : assignmentOps())
        if (ops) ops->workingBuffer(kind);
    // The E-MEM attachment is brought up to date with the new assignments before the mode's own
    // working-buffer step runs.
    refreshMEState();
    mModeParam.modeWorkingBuffer(kind);
}

// ---- register operations: the path group first, the mode last ----

void CFrFeatureME::recallFromRequest(const CEMemRecallRequest& request)
{
    // The assignments are not touched here, nor in recallRegister, swapCurrentWithUserDefault and
    // workingBuffer: for these operations the sublevel calls the matching ...ME method, which
    // handles assignments and mode together.
    mPathGroup.recallFromRequest(request);
    mModeParam.recallFromRequest(request);
}

void CFrFeatureME::learnRegister(const CEMemLearnRequest& request)
{
    mPathGroup.learnRegister(request);
    // Learning, like copying and swapping a stored register, does include the assignments, since
    // the sublevel's ...ME methods have no counterpart for these operations.
    for (CRegOpsIface* ops : assignmentOps())
        if (ops) ops->learnRegister(request);
    mModeParam.learnRegister(request);
}

void CFrFeatureME::recallRegister(const CEMemReg& reg)
{
    mPathGroup.recallRegister(reg);
    mModeParam.recallRegister(reg);
}

void CFrFeatureME::copyRegister(const CEMemReg& from, const CEMemReg& to)
{
    mPathGroup.copyRegister(from, to);
    for (CRegOpsIface* ops : assignmentOps())
        if (ops) ops->copyRegister(from, to);
    mModeParam.copyRegister(from, to);
}

void CFrFeatureME::swapWithUserDefault(const CEMemReg& reg)
{
    mPathGroup.swapWithUserDefault(reg);
    for (CRegOpsIface* ops : assignmentOps())
        if (ops) ops->swapWithUserDefault(reg);
    mModeParam.swapWithUserDefault(reg);
}

void CFrFeatureME::swapCurrentWithUserDefault()
{
    mPathGroup.swapCurrentWithUserDefault();
    mModeParam.swapCurrentWithUserDefault();
}

void CFrFeatureME::workingBuffer(int mode)
{
    mPathGroup.workingBuffer(mode);
    mModeParam.workingBuffer(mode);
}

// ---- register XML ----

void CFrFeatureME::writeRegisterXml(CNVXmlNodeRef node)
{
    // Only the wipes are pointers that may be null; keyers and backgrounds are inline members and
    // always exist.
    for (CFrFeatureComplexWipe* wipe : mComplexWipe)
        if (wipe) wipe->saveRegisterHeader(node);
    for (CFrFeatureKeyer& keyer : mKeyers) keyer.writeKeyerHeader(node);
    for (CFrFeatureBkgd& bkgd : mBkgds) bkgd.saveRegisterHeader(node);
    saveRegParam<CRegHdrTag>(node, mModeParam);
    saveObjNode(node, mPathGroup);
}

void CFrFeatureME::readRegisterXml(CNVXmlNodeRef node)
{
    for (CFrFeatureComplexWipe* wipe : mComplexWipe)
        if (wipe) wipe->loadRegisterHeader(node);
    for (CFrFeatureKeyer& keyer : mKeyers) keyer.readKeyerHeader(node);
    for (CFrFeatureBkgd& bkgd : mBkgds) bkgd.loadRegisterHeader(node);
    loadRegParam<CRegHdrTag>(node, mModeParam);
    loadObjNode(node, mPathGroup);
}

// ---- copy/swap text ----

void CFrFeatureME::writeText(std::ostream& out)
{
    // The order and number of parts written from here on form the format: readText takes them back
    // by position, so a change to one method needs the same change in the other.
    const int avatar = mAvatar.get();
    if (const char* name = meTypeName(avatar)) writeTextSectionBegin(out, TextSection{"ME_Type", name, 0});
    writeParamValue(out, mModeParam) << '\n';
    savePart(out, mPathGroup, mValueA, mValueB);
    for (CFrFeaturePartition* partition : mPartition)
        if (partition) savePart(out, *partition, 1, mValueB);
    // The external DPM writes four keyers, and readText expects four whenever the source's header
    // says "EDPM".
    const int keyers = avatar == kMETypeDPM ? 4 : kNumKeyers;
    for (int k = 0; k < keyers; ++k) savePart(out, mKeyers[k], 1, kPartCopyWrite);
    for (CFrFeatureBkgd& bkgd : mBkgds) savePart(out, bkgd, 1, kPartCopyWrite);
    if (avatar == kMETypeFull)
        for (CFrFeatureComplexWipe* wipe : mComplexWipe)
            if (wipe) savePart(out, *wipe, 1, kPartCopyWrite);
    writeTextSectionEnd(out);
}

bool CFrFeatureME::readText(std::istream& in)
{
    // 0 is kMETypeFull, so a description other than "HalfME" or "EDPM" counts as a full M/E. The
    // value outlives the read because copySwapComplete uses it to choose the parts to recall.
    mCopySourceType = 0;
    TextSection header;
    readTextSectionBegin(in, header);
    if (in.fail() || header.tag != "ME_Type") {
        in.setstate(std::ios::failbit);
        return false;
    }
    if (header.description == "HalfME") {
        mCopySourceType = kMETypeHalf;
    } else if (header.description == "EDPM") {
        mCopySourceType = kMETypeDPM;
    }
    if (!readStateValue(in, mModeParam)) {
        in.setstate(std::ios::failbit);
        return false;
    }
    loadPart(in, mPathGroup, mValueA, mValueB);
    for (CFrFeaturePartition* partition : mPartition)
        if (partition) loadPart(in, *partition, 1, mValueB);
    const int avatar = mAvatar.get();
    // The smaller of both sides' keyer counts: four as soon as the source or this M/E is an
    // external DPM, otherwise six.
    int keyers = kNumKeyers;
    if (mCopySourceType == kMETypeDPM) {
        keyers = 4;
    } else if (avatar == kMETypeDPM) {
        keyers = 4;
    }
    for (int k = 0; k < keyers; ++k) loadPart(in, mKeyers[k], 1, kPartCopyRead);
    // Example: a full M/E copied to the external DPM has six keyers in the text. Four are loaded
    // above, the loop passes over keyers 5 and 6 and stops at the first "Background" section. The
    // limit and the stream test end it when that tag never comes.
    if (mCopySourceType != kMETypeDPM && avatar == kMETypeDPM) {
        // The source's further keyers are passed over.
        for (int n = 0; n < kMaxSkippedSections && in.good() && nextSectionTag(in) != kBkgdTag; ++n)
            skipTextSection(in);
    }
    for (CFrFeatureBkgd& bkgd : mBkgds) loadPart(in, bkgd, 1, kPartCopyRead);
    // Only a full M/E writes wipes. A target of another type must still move past them, or the
    // section end below would not be found where it is expected.
    if (mCopySourceType == kMETypeFull) {
        if (avatar == kMETypeFull) {
            for (CFrFeatureComplexWipe* wipe : mComplexWipe)
                if (wipe) loadPart(in, *wipe, 1, kPartCopyRead);
        } else {
            for (int w = 0; w < kNumComplexWipes && in.good(); ++w) skipTextSection(in);
        }
    }
    readTextSectionEnd(in);
    if (in.fail()) return false;

    // Reached only when the whole text was read without failure. The sublevels are told that the
    // scratch register is loaded before it is recalled; of the keyers, only those covered by the
    // text are marked.
    const CEMemReg scratch(kRegScratch, 0);
    mSublevel.markRegisterLoaded(scratch);
    for (CFrFeaturePartition* partition : mPartition) {
        if (!partition) continue;
        partition->getSublevel().markRegisterLoaded(scratch);
        partition->getTransition().getSublevel().markRegisterLoaded(scratch);
    }
    for (int k = 0; k < keyers; ++k) mKeyers[k].getSublevel().markRegisterLoaded(scratch);
    for (CFrFeatureBkgdBusPair* pair : mBkgdBusPair)
        if (pair) pair->getSublevel().markRegisterLoaded(scratch);
    for (CFrFeatureComplexWipeGen* gen : mComplexWipeGen)
        if (gen) gen->getSublevel().markRegisterLoaded(scratch);
    // Called directly, so the empty-register test in recallStep is not applied. This brings in the
    // mode and assignments only; the parts' other values wait for copySwapComplete.
    recallME(scratch);
    return !in.fail();
}

void CFrFeatureME::copySwapComplete(const CEMemReg& reg)
{
    int keyers = kNumKeyers;
    bool bkgds = true;
    bool wipes = true;
    // Both types count. From a half to a full M/E, all six keyers and the backgrounds are recalled
    // but no wipes; with an external DPM on either side, just the partitions and keyers 1 to 4.
    const uint32_t avatar = uint32_t(mAvatar.get());
    if (avatar == kMETypeHalf || mCopySourceType == kMETypeHalf) wipes = false;
    if (avatar == kMETypeDPM || mCopySourceType == kMETypeDPM) {
        keyers = 4;
        bkgds = false;
        wipes = false;
    }
    // The partitions' own values (layered mode, transform) arrive with their
    // transitions' wipes, enables and ramp.
    for (uint32_t p = 0; p < uint32_t(kNumPartitions); ++p) {
        if (!mPartition[p]) continue;
        mPartition[p]->recallRegister(reg);
        mPartition[p]->getTransition().recallRegisterMembers(p, reg);
    }
    for (int k = 0; k < keyers; ++k) mKeyers[k].getEMemPart().recallRegister(reg);
    if (bkgds) {
        for (CFrFeatureBkgd& bkgd : mBkgds) {
            // The recall comes first, so that the two steps after it work on the recalled state.
            bkgd.recallRegister(reg);
            bkgd.applyPendingRegister();
            bkgd.checkNearSource();
        }
    }
    if (wipes) {
        // The recall goes through the owner of the generator's sublevel, and a generator whose
        // sublevel has no owner is passed over.
        for (CFrFeatureComplexWipeGen* gen : mComplexWipeGen)
            if (gen && gen->getSublevel().getOwner()) gen->getSublevel().getOwner()->recallRegister(reg);
    }
}
