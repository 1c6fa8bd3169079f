#include "frame/api/HardwareSupport/MeBoard.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "frame/api/HardwareSupport/DSPDevice.h"
#include "frame/api/HardwareSupport/MeBoardFPGAs.h"
#include "frame/api/HardwareSupport/MeBoardIO.h"
#include "frame/runtime/MenuTree.h"
#include "hal/MeBoardIndex.h"

using namespace mefpga;

namespace {

// ---- the M/E boards' sets ----

const char* const kMeFileNames[] = {
    "qxcpua.rbf",  "qxsdaxa.rbf", "qxsdaxb.rbf", "qxsetda.rbf", "qxsdata.rbf",  "qxsdvpa.rbf",
    "qxsdvpb.rbf", "qxsdmxa.rbf", "qxsdsca.rbf", "qxsdscb.rbf", "qxdprama.rbf", "qxsddefa.rbf",
    "qxsdaga.rbf", "qxsdagb.rbf", "qxsdorca.rbf", "qxsharca.ldr",
    "qxcpua.rbf",  "qxhdaxa.rbf", "qxhdaxb.rbf", "qxsetda.rbf", "qxhdata.rbf",  "qxhdvpa.rbf",
    "qxhdvpb.rbf", "qxhdmxa.rbf", "qxhdsca.rbf", "qxhdscb.rbf", "qxdprama.rbf", "qxhddefa.rbf",
    "qxhdaga.rbf", "qxhdagb.rbf", "qxhdorca.rbf", "qxsharca.ldr",
};

const CFPGACreateEntry kHostIfGroup[] = {{createHostIf, 0}, {nullptr, 0}};

// The transform-engine DSPs come last, their group before them.
#define ME_TAIL(scaler, transform)                                                                            \
    {createAutoGroup, 4}, {createAuto1, 4}, {createAuto2, 4}, {createVPGroup, 6}, {createVidProc1, 6},        \
        {createVidProc2, 6}, {createMixer, 7}, {createScaler, scaler}, {createDPRamGroup, 10},               \
        {createTEDPRam1, 10}, {createTEDPRam2, 10}, {createFilterDefocusGroup, 11}, {createFilterDefocus1, 11}, \
        {createFilterDefocus2, 11}, {createTransformGroup, transform}, {createXformAddrGen1, transform},      \
        {createXformAddrGen2, transform}, {createXformAddrGen3, transform}, {createXformAddrGen4, transform}, \
        {createOutRecursiveGroup, 14}, {createOutRecursive1, 14}, {createOutRecursive2, 14},                  \
        {createSharcGroup, 15}, {createSharc1, 15}, {createSharc2, 15}, {nullptr, 0}

const CFPGACreateEntry kMe31[] = {{createAuxGroup, 1}, {createShortAux1, 1}, {createShortAux2, 1}, ME_TAIL(8, 12)};
const CFPGACreateEntry kMe61[] = {{createAuxGroup, 1}, {createShortAux1, 1}, {createShortAux2, 1}, ME_TAIL(9, 12)};
const CFPGACreateEntry kMe90[] = {{createAuxGroup, 2}, {createAux1, 2}, {createSetDef, 3}, ME_TAIL(9, 13)};
#undef ME_TAIL

const CFPGAConfigurationSet kMe31Set{kMeFileNames, 16, kHostIfGroup, kMe31};
const CFPGAConfigurationSet kMe61Set{kMeFileNames, 16, kHostIfGroup, kMe61};
const CFPGAConfigurationSet kMe90Set{kMeFileNames, 16, kHostIfGroup, kMe90};

// ---- the external DPM's ----

const char* const kDpmFileNames[] = {
    "qxcpua.rbf",  "qxsdaxa.rbf",  "qxsdaxb.rbf", "qxsetda.rbf", "qxsdata.rbf",  "qxsdvpb.rbf",
    "qxsdmxa.rbf", "qxsdsca.rbf",  "qxsdscb.rbf", "qxdprama.rbf", "qxsddefa.rbf", "qxsdaga.rbf",
    "qxsdagb.rbf", "qxsdorca.rbf", "qxsharca.ldr",
    "qxcpua.rbf",  "qxhdaxa.rbf",  "qxhdaxb.rbf", "qxsetda.rbf", "qxhdata.rbf",  "qxhdvpb.rbf",
    "qxhdmxa.rbf", "qxhdsca.rbf",  "qxhdscb.rbf", "qxdprama.rbf", "qxhddefa.rbf", "qxhdaga.rbf",
    "qxhdagb.rbf", "qxhdorca.rbf", "qxsharca.ldr",
};

const CFPGACreateEntry kDpm0[] = {
    {createAuxGroup, 1},           {createAux1, 1},           {createAux2, 1},           {createAutoGroup, 4},
    {createAuto1, 4},              {createAuto2, 4},          {createVPGroup, 5},        {createVidProc1, 5},
    {createVidProc2, 5},           {createMixer, 6},          {createScaler, 7},         {createDPRamGroup, 9},
    {createTEDPRam1, 9},           {createTEDPRam2, 9},       {createFilterDefocusGroup, 10},
    {createFilterDefocus1, 10},    {createFilterDefocus2, 10}, {createTransformGroup, 11},
    {createXformAddrGen1, 11},     {createXformAddrGen2, 11}, {createXformAddrGen3, 11}, {createXformAddrGen4, 11},
    {createOutRecursiveGroup, 13}, {createOutRecursive1, 13}, {createOutRecursive2, 13},
    {createSharcGroup, 14},        {createSharc1, 14},        {createSharc2, 14},        {nullptr, 0},
};
const CFPGACreateEntry kDpm1[] = {{createAuxGroup, 1}, {createAux1, 1}, {createAux2, 1}, {nullptr, 0}};

const CFPGAConfigurationSet kDpm0Set{kDpmFileNames, 15, kHostIfGroup, kDpm0};
const CFPGAConfigurationSet kDpm1Set{kDpmFileNames, 15, kHostIfGroup, kDpm1};

// ---- the input expander's ----

const char* const kExpanderFileNames[] = {
    "qxcpua.rbf", "qxsdaxa.rbf", "qxsdaxb.rbf", "qxsetda.rbf", "qxsdsca.rbf", "qxsdscb.rbf",
    "qxcpua.rbf", "qxhdaxa.rbf", "qxhdaxb.rbf", "qxsetda.rbf", "qxhdsca.rbf", "qxhdscb.rbf",
};
const CFPGACreateEntry kExpander31[] = {
    {createAuxGroup, 1}, {createAux1, 1}, {createAux2, 1}, {createScaler, 4}, {nullptr, 0}};
const CFPGACreateEntry kExpander90[] = {
    {createAuxGroup, 2}, {createAux1, 2}, {createSetDef, 3}, {createScaler, 5}, {nullptr, 0}};
const CFPGAConfigurationSet kExpander31Set{kExpanderFileNames, 6, kHostIfGroup, kExpander31};
const CFPGAConfigurationSet kExpander90Set{kExpanderFileNames, 6, kHostIfGroup, kExpander90};

// ---- console branches ----

const char* branchNameOf(uint16_t slot) {
    static const char* const kNames[] = {"PgmPst", "ME 1", "ME 2", "ME 3", "Opt"};
    return slot >= 2 && slot <= 6 ? kNames[slot - 2] : nullptr;
}

// The board's pages on its branch of the "ME" submenu, when there is one.
void addBoardPages(CVirtualBoard& board, const std::string& name) {
    if (name.empty() || CMenuTree::instance().findSubMenu("ME") == 0) return;
    board.addBoardMenu(name.c_str());
    board.addFPGAMemoryMenu(name.c_str());
    board.addUpdateToggleMenu(name.c_str());
}

void removeBoardPages(bool created, const std::string& name) {
    if (!created || name.empty()) return;
    CMenuTree& tree = CMenuTree::instance();
    const uint32_t me = tree.findSubMenu("ME");
    if (me != 0) tree.deleteBranches(me, name.c_str());
}

template <class Board>
Board* allocate(const CBoardLocation& location) {
    if (CVirtualBoard::sFailAllocation) return nullptr;
    return new (std::nothrow) Board(location);
}

CFPGA* findNamed(CVirtualBoard& board, const char* base, int32_t channel) {
    char name[32];
    if (channel < 0) return board.findFPGA(base);
    if (!*appendChannelSuffix(name, base, static_cast<uint32_t>(channel), sizeof name)) return nullptr;
    return board.findFPGA(name);
}

// The aux FPGAs by the names the boards' FPGA tables give them: "Aux_1"
// carries outputs 1 to 4 and "Aux_2" outputs 5 to 8 (channels 0 and 1).
CFPGA* auxHalf(CVirtualBoard& board, int half) { return findNamed(board, "Aux", half); }

void pulseAuxHalves(CVirtualBoard& board) {
    for (int half = 0; half < 2; ++half) pulseControls(auxHalf(board, half));
}

// Both auto timers, both video processors, then the mixer.
void applyToProcessingIO(uint16_t slot, const CReferenceStatus& r) {
    for (int unit = 0; unit < 2; ++unit)
        if (CFiMeAutoIO* io = CFiMeAutoIO::instance(slot, unit)) io->applyFormat(r);
    for (int unit = 0; unit < 2; ++unit)
        if (CFiMeVideoProcIO* io = CFiMeVideoProcIO::instance(slot, unit)) io->setStandard(r);
    if (CFiMeMixerIO* io = CFiMeMixerIO::instance(slot)) io->applyFormat(r);
}

}  // namespace

// ---- CMEBoard ----

const CFPGAConfigurationSet* CMEBoard::findSet(uint16_t id, uint8_t version) {
    if (version != 0) return nullptr;
    return id == 0x61 ? &kMe61Set : id == 0x90 ? &kMe90Set : &kMe31Set;
}

CVirtualBoard* CMEBoard::create(const CBoardLocation& location, const CBoardTypeInfo* row) {
    if (location.mSlot == 6) return CExternalDPMBoard::create(location, row);
    CMEBoard* board = allocate<CMEBoard>(location);
    if (board) board->setBoardTypeInfo(row, row ? findSet(row->mId, row->mVersion) : nullptr);
    return board;
}

CMEBoard::CMEBoard(const CBoardLocation& location) : CFrameBoard(location) {}

CMEBoard::~CMEBoard() { removeBoardPages(mBranchCreated, mBranchName); }

CFPGA* CMEBoard::findChannelFPGA(const char* base, int32_t channel) { return findNamed(*this, base, channel); }

const char* const* CMEBoard::getFPGAFileNameTable() const {
    if (!mSet || !mSet->mFileNames) return nullptr;
    return mVideoStandard.mStandard <= 1 ? mSet->mFileNames : mSet->mFileNames + mSet->mNameCount;
}

void CMEBoard::addBranch(bool anySlot) {
    const char* name = branchNameOf(getSlot());
    if (name && (anySlot || getSlot() != 6)) mBranchName = name;
    mBranchCreated = true;
    addBoardPages(*this, mBranchName);
}

void CMEBoard::postInitialization() {
    CVirtualBoard::postInitialization();
    applyVideoStandard();
    rememberFormat();
    bindFPGAIO(true);
    addBranch(true);
}

void CMEBoard::updateStandard(const CReferenceStatus& standard) {
    if (storeStandard(standard, mFormatIndex)) applyVideoStandard();
}

void CMEBoard::setVideoStandard(const CReferenceStatus& standard) { updateStandard(standard); }

void CMEBoard::startFPGAs() {
    CVirtualBoard::startFPGAs();
    applyVideoStandard();
    bindFPGAIO(true);
}

void CMEBoard::applyVideoStandard() {
    const uint16_t slot = getSlot();
    const CReferenceStatus& r = mVideoStandard;
    if (CFiMeHostIfIO* io = CFiMeHostIfIO::instance(slot)) io->applyFormat(r);
    applyToProcessingIO(slot, r);
    setUpFPGAGroups();
    if (CFiMeScalerIO* io = CFiMeScalerIO::instance(slot)) io->applyFormat(r);
    if (CFiMeSetDefIO* io = CFiMeSetDefIO::instance(slot)) io->setVideoStandard(r);
    if (CFiMeAuxIO* io = CFiMeAuxIO::instance(slot, 0)) io->applyFormat(r);
}

void CMEBoard::setUpFPGAGroups() {
    pulseAuxHalves(*this);
    for (int channel = 0; channel < 2; ++channel) pulseControls(findChannelFPGA("Auto", channel));
    for (int channel = 0; channel < 2; ++channel) pulseControls(findChannelFPGA("VidProc", channel));
    pulseControls(findFPGA("Mixer"));
    for (int channel = 0; channel < 2; ++channel) pokeStart(findChannelFPGA("FilterDefocus", channel));
    for (int channel = 0; channel < 4; ++channel) pokeStart(findChannelFPGA("XformAddrGen", channel));
    for (int channel = 0; channel < 2; ++channel) pokeStart(findChannelFPGA("OutRecursive", channel));
}

void CMEBoard::bindFPGAIO(bool on) {
    setControlSwitch(findFPGA("HostIf"), on);
    for (int channel = 0; channel < 2; ++channel) setControlSwitch(findChannelFPGA("VidProc", channel), on);
    setControlSwitch(findFPGA("Mixer"), on);
}

// ---- CExternalDPMBoard ----

const CFPGAConfigurationSet* CExternalDPMBoard::findSet(uint16_t id, uint8_t version) {
    if (id == 0x90) return version == 0 ? &kMe90Set : nullptr;
    return version == 0 ? &kDpm0Set : version == 1 ? &kDpm1Set : nullptr;
}

CVirtualBoard* CExternalDPMBoard::create(const CBoardLocation& location, const CBoardTypeInfo* row) {
    if (location.mSlot != 6) return nullptr;
    CExternalDPMBoard* board = allocate<CExternalDPMBoard>(location);
    if (board) board->setBoardTypeInfo(row, row ? findSet(row->mId, row->mVersion) : nullptr);
    return board;
}

void CExternalDPMBoard::postInitialization() {
    CVirtualBoard::postInitialization();
    applyVideoStandard();
    rememberFormat();
    bindFPGAIO(false);
    addBranch(true);
}

void CExternalDPMBoard::setVideoStandard(const CReferenceStatus& standard) { updateStandard(standard); }

void CExternalDPMBoard::startFPGAs() {
    CVirtualBoard::startFPGAs();
    applyVideoStandard();
    bindFPGAIO(false);
}

void CExternalDPMBoard::applyVideoStandard() {
    const uint16_t slot = getSlot();
    const CReferenceStatus& r = mVideoStandard;
    if (CFiMeHostIfIO* io = CFiMeHostIfIO::instance(slot)) io->applyFormat(r);
    setUpFPGAGroups();
    applyToProcessingIO(slot, r);
    setUpFPGAGroups();
}

// ---- CInputExpanderBoard ----

const CFPGAConfigurationSet* CInputExpanderBoard::findSet(uint16_t id, uint8_t version) {
    if (id == 0x90) return version == 80 ? &kExpander90Set : nullptr;
    return (id == 0x31 || id == 0x61) && (version == 80 || version == 81) ? &kExpander31Set : nullptr;
}

CVirtualBoard* CInputExpanderBoard::create(const CBoardLocation& location, const CBoardTypeInfo* row) {
    CInputExpanderBoard* board = allocate<CInputExpanderBoard>(location);
    if (board) board->setBoardTypeInfo(row, row ? findSet(row->mId, row->mVersion) : nullptr);
    return board;
}

CInputExpanderBoard::~CInputExpanderBoard() { removeBoardPages(mBranchCreated, mBranchName); }

void CInputExpanderBoard::postInitialization() {
    CVirtualBoard::postInitialization();
    applyVideoStandard();
    mFormatIndex = mVideoStandard.mStandardIndex;
    const char* name = branchNameOf(getSlot());
    if (name && getSlot() != 6) mBranchName = name;
    mBranchCreated = true;
    addBoardPages(*this, mBranchName);
}

void CInputExpanderBoard::setVideoStandard(const CReferenceStatus& standard) {
    if (storeStandard(standard, mFormatIndex)) applyVideoStandard();
}

void CInputExpanderBoard::startFPGAs() {
    CVirtualBoard::startFPGAs();
    applyVideoStandard();
}

void CInputExpanderBoard::applyVideoStandard() {
    const uint16_t slot = getSlot();
    const CReferenceStatus& r = mVideoStandard;
    if (CFiMeHostIfIO* io = CFiMeHostIfIO::instance(slot)) io->applyFormat(r);
    setUpFPGAGroups();
    if (CFiMeScalerIO* io = CFiMeScalerIO::instance(slot)) io->applyFormat(r);
    if (CFiMeSetDefIO* io = CFiMeSetDefIO::instance(slot)) io->setVideoStandard(r);
    if (CFiMeAuxIO* io = CFiMeAuxIO::instance(slot, 0)) io->applyFormat(r);
}

// The expander's aux FPGAs take the board's video standard; its scaler
// has no set-up of its own.
void CInputExpanderBoard::setUpFPGAGroups() {
    for (int half = 0; half < 2; ++half)
        if (CFPGA* aux = auxHalf(*this, half)) aux->setVideoStandard(mVideoStandard);
}

// ---- CMEBoardSet ----

CBoardSetFPGAConfig* CMEBoardSet::create(CVirtualBoard* reference, uint16_t id, uint8_t version) {
    auto* set = new (std::nothrow) CMEBoardSet(id, version);
    if (set && !set->setReferenceBoard(reference)) {
        std::printf("CMEBoardSet::create(): Could not set config for id 0x%02x, version %d\n", id, version);
        delete set;
        return nullptr;
    }
    return set;
}

void CMEBoardSet::onFirstFPGAConfigured(uint32_t baseAddress, const CReferenceStatus& standard) {
    constexpr uint32_t kFirstWindow = 0xA0800000, kWindowSize = 0x20000;
    if (baseAddress < kFirstWindow) return;
    const uint32_t slot = (baseAddress - kFirstWindow) / kWindowSize + 2;
    if (CFiMeHostIfIO* io = slot <= 6 ? CFiMeHostIfIO::instance(static_cast<uint16_t>(slot)) : nullptr)
        io->resetRegisters(standard);
}

std::vector<std::string> meBoardImageFileNames() {
    std::vector<std::string> names;
    auto add = [&names](const char* const* table, size_t count) {
        for (size_t i = 0; i < count; ++i)
            if (std::find(names.begin(), names.end(), table[i]) == names.end()) names.push_back(table[i]);
    };
    add(kMeFileNames, sizeof kMeFileNames / sizeof kMeFileNames[0]);
    add(kDpmFileNames, sizeof kDpmFileNames / sizeof kDpmFileNames[0]);
    add(kExpanderFileNames, sizeof kExpanderFileNames / sizeof kExpanderFileNames[0]);
    names.push_back("matrix.pak");
    return names;
}
