// NV XML loader: any bytes as a stored file on drive C, opened through the
// file descriptor and read by the element readers, a main ramp's six user
// transition maps, a still-store cache's share of the memory blocks
// (CacheS1.nv) and a still-store input's bus lists (SrcMmIS1.nv) loaded
// from it (every value must stay in its range);
// and in memory, what was loaded must save to bytes that load again.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/TempDrive.h"
#include "api/cpi/FrameMsg.h"
#include "api/cpi/ParamTypes.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "platform/crt.h"
#include "platform/settings.h"
#include "features/me/FrFeatureAuxVVKBus.h"
#include "stillstore/CacheManager.h"
#include "stillstore/FrFeatureImageStoreInput.h"
#include "transitions/MainRamp.h"

namespace {

// Target for the typed element readers. Each parameter has its own narrow limits, and one object
// serves all the reads of a run, so values left by one element are still there when the next is
// read.
class CFuzzObject : public CXmlStateIface {
public:
    void writeXml(CNVXmlNodeRef) override {}
    void readXml(CNVXmlNodeRef element) override
    {
        readBoolParamXML(element, mBool);
        readInt16ParamXML(element, mInt16);
        readUInt16ParamXML(element, mUInt16);
        readUInt32ParamXML(element, mUInt32);
        readFloatParamXML(element, mFloat);
        // The three reads form a chain: each later one starts from the node held in the struct
        // given to the one before, so their order cannot change. No result is tested in between,
        // so a missing list or item also sends its node on to the next reader.
        ListXML list{"L", "", 0, "", {}};
        xmlReadList(element, list);
        ListNodeXML item{"Item", "1", 1, {}};
        xmlReadListNode(list.node, item);
        SimpleStringXML text{"T", "", false};
        xmlReadSimpleString(item.node, text);
    }
    CParamBool mBool{4001, false, false, "B"};
    CParamInt16 mInt16{4002, false, 0, -100, 100, "I"};
    CParamUInt16 mUInt16{4003, false, 0, 0, 100, "U"};
    CParamUInt32 mUInt32{4004, false, 0, 0, 100, "W"};
    CParamFloat mFloat{4005, false, 0.0f, -1.0f, 1.0f, "F"};
};

// NaN fails both comparisons, so it counts as out of range.
bool inRange(float value) { return value >= 0.0f && value <= 1.0f; }

// The maps of M/E 1's primary partition ("UserTrans" objects 53000000 to
// 53000500), loaded with the ramp on user type 5 + n.
void loadUserMaps(CNVXmlNodeRef root, size_t size)
{
    // The ramp is built once and kept, so values from earlier inputs remain and the checks below
    // cover the accumulated state, not just this load.
    static CMainRamp* ramp = new CMainRamp(CDeviceID(kDIDMEPartition, 0u, 0u, 0u), 0);
    // The size picks the active user map before the load: with six maps, 8 bytes give
    // kFirstUserType + 2.
    ramp->setTransitionType(uint16_t(CMainRamp::kFirstUserType + size % CMainRamp::kNumUserMaps));
    CFrameMsg msg;
    // Remainders 0 and 1 take the NV load and 2 and 3 the user file load, so 6 bytes load as a
    // user file.
    msg.mOpType = size % 4 < 2 ? kIOCOpTypeNVLoad : kIOCOpTypeUserFileLoad;
    // The message points at this function's own copy of the reference, so it must not be used
    // after the return.
    msg.mXmlElement = &root;
    ramp->processMsg(msg);
    // All the maps are checked, not just the one selected above, because the load can reach any of
    // them.
    for (uint32_t n = 0; n < uint32_t(CMainRamp::kNumUserMaps); ++n) {
        CUserTransitionKeyMap& map = *ramp->getUserMap(n);
        const uint16_t type = map.getUserTransitionType().get();
        if (type < CUserTransitionKeyMap::kFirstUserType || type > CUserTransitionKeyMap::kLastUserType ||
            !inRange(map.getPoint1().get()) || !inRange(map.getPoint2().get()) ||
            !inRange(map.getFamPoint1().get()) || !inRange(map.getFamPoint2().get()) ||
            !inRange(map.getNamPoint1().get()) || !inRange(map.getNamPoint2().get()) ||
            !inRange(map.getNamSoftness().get())) {
            __builtin_trap();
        }
    }
    // The ramp's own getters are checked as well as the maps, since they report the values the
    // ramp works with.
    if (!inRange(ramp->getTransPt1()) || !inRange(ramp->getNamTransPt2()) || !inRange(ramp->getNamTransSoftness())) {
        __builtin_trap();
    }
}

void loadCache(CNVXmlNodeRef root)
{
    static CStandaloneCacheLinks* links = new CStandaloneCacheLinks();
    static CacheManager* cache =
        new CacheManager(CDeviceID(kDIDCacheManager, 0u, 0u), CFrameID(CFrameID(), 2), links);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeNVLoad;
    msg.mXmlElement = &root;
    cache->processMsg(msg);
    // Whatever share the file asks for, a load may not leave more than 8 blocks acquired, nor a
    // save pending.
    if (cache->getBlocksAcquired() > 8 || cache->isSavePending()) {
        __builtin_trap();
    }
}

// The input of store 1 without the tree: no cache, no sources.
class CFuzzInputLinks : public CImageStoreInputLinks {
public:
    // With no cache manager to hand out, the input has to load its lists without one.
    CacheManager* cacheManager(uint32_t) override { return nullptr; }
    CImageStoreInputVideo video() override { return {}; }
    int32_t videoStandard() override { return 2; }
    bool isAspect16x9() override { return true; }
    bool sourceShaped(uint16_t) override { return false; }
    bool sourceHasKeyType(uint16_t) override { return false; }
};

void loadStillStoreInput(CNVXmlNodeRef root, size_t size)
{
    // The bus and the input take these objects by reference or pointer, so they are static and are
    // built in order of dependence: registry, then bus, then input.
    static ObjMap* registry = new ObjMap;
    static CListItemImage* item = new CListItemImage(-1, 999);
    static CFuzzInputLinks* links = new CFuzzInputLinks;
    static const CDeviceID pair(kDIDStillStore, 1u);
    static const CFrameID pairFrame(CFrameID(), 10);
    static CFrFeatureAuxVVKBus* bus = new CFrFeatureAuxVVKBus(CDeviceID::makeStillStoreInputBusID(pair, 46),
                                                              CFrameID(pairFrame, 1), *registry, 0, false);
    static CFrFeatureImageStoreInput* input = new CFrFeatureImageStoreInput(
        CDeviceID::makeStillStoreInputID(pair, 1), CFrameID(pairFrame, 2), *registry, *bus, *item, links);
    CFrameMsg msg;
    // A size divisible by 3 takes the user file load: 9 bytes do, 10 bytes take the NV load.
    msg.mOpType = size % 3 == 0 ? kIOCOpTypeUserFileLoad : kIOCOpTypeNVLoad;
    msg.mXmlElement = &root;
    input->processMsg(msg);
    // Fill sources count from 1, and both the index and the stored entry have to lie in 1 to
    // kNumFillSources. The lists are read from the bus, which the input was given when it was
    // built.
    for (int source = 1; source <= CFrFeatureAuxVVKBus::kNumFillSources; ++source) {
        const uint16_t front = bus->getFrontFill(source);
        const uint16_t back = bus->getBackFill(source);
        if (front < 1 || front > CFrFeatureAuxVVKBus::kNumFillSources || back < 1 ||
            back > CFrFeatureAuxVVKBus::kNumFillSources) {
            __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The drive has to exist before the first open of a C: path; the static makes it once per
    // process.
    static const std::string drive = makeTempDrive("nv-xml");
    (void)drive;
    std::FILE* f = crt::fopen("C:\\fuzz.xml", "wb");
    if (f == nullptr) {
        __builtin_trap();
    }
    std::fwrite(data, 1, size, f);
    // Closing flushes the bytes, so that CNVFile sees the whole input when it opens the same path.
    std::fclose(f);
    {
        CNVFile file("C:\\fuzz.xml");
        // Set before any reader runs, because it is a global load mode. It stays set after the
        // run, but the next run assigns it again before loading.
        gNVLoadMode = size % 2 == 0 ? 1 : 0;
        CFuzzObject object;
        xmlFindObject(file.getRoot(), object, "O", "1");
        xmlFindObject(file.getRoot(), object, nvFileKindName(file.getKind()), "");
        CNVXmlNodeSet set;
        if (CNVXmlDoc::instance().selectNodesByPath(file.getRoot(), "O", set)) {
            // At most 16 matches are read, which bounds the time spent on a file with very many
            // "O" elements.
            for (size_t i = 0; i < set.size() && i < 16; ++i) {
                CNVXmlNodeRef node;
                set.at(i, node);
                object.readXml(node);
            }
        }
        loadUserMaps(file.getRoot(), size);
        loadCache(file.getRoot());
        loadStillStoreInput(file.getRoot(), size);
    }

    pugi::xml_document doc;
    // Input that does not parse is a normal outcome and ends the run; only a document that was
    // accepted has to survive the round trip.
    if (!nvxml::parseLatin1(doc, data, size)) {
        return 0;
    }
    // Empty objects go before saving, so the bytes parsed again come from the reduced tree.
    nvxml::removeEmptyObjects(doc.document_element());
    const std::string saved = nvxml::serialize(doc);
    pugi::xml_document again;
    // A document left without a root element is not parsed again, as there is nothing to load.
    if (doc.document_element() && !nvxml::parseLatin1(again, saved.data(), saved.size())) {
        __builtin_trap();  // a loaded document must save to a loadable file
    }
    return 0;
}
