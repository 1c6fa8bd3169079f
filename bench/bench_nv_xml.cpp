// A configuration object's trip through the NV XML layer without the disk:
// 200 objects of five parameters written and turned into the file's bytes,
// and those bytes loaded and read back parameter by parameter.
#include <benchmark/benchmark.h>

#include <iostream>
#include <sstream>
#include <string>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/MsgDeliveryIface.h"
#include "api/cpi/ParamTypes.h"
#include "config/SystemConfig.h"
#include "features/me/KeyerState.h"
#include "nv/NVParamXml.h"
#include "nv/ListItemsSources.h"
#include "nv/NVXmlDoc.h"
#include "nv/PISetData.h"

namespace {

constexpr int kObjects = 200;

struct CBenchObject : CXmlStateIface {
    void writeXml(CNVXmlNodeRef element) override
    {
        writeBoolParamXML(element, mBool);
        writeInt16ParamXML(element, mInt16);
        writeUInt16ParamXML(element, mUInt16);
        writeUInt32ParamXML(element, mUInt32);
        writeFloatParamXML(element, mFloat);
    }
    void readXml(CNVXmlNodeRef element) override
    {
        readBoolParamXML(element, mBool);
        readInt16ParamXML(element, mInt16);
        readUInt16ParamXML(element, mUInt16);
        readUInt32ParamXML(element, mUInt32);
        readFloatParamXML(element, mFloat);
    }
    CParamBool mBool{4001, false, false, "Enable"};
    CParamInt16 mInt16{4002, false, 0, -1000, 1000, "Offset"};
    CParamUInt16 mUInt16{4003, false, 0, 0, 1000, "Level"};
    CParamUInt32 mUInt32{4004, false, 0, 0, 100000, "Mask"};
    CParamFloat mFloat{4005, false, 0.0f, 0.0f, 1.0f, "Gain"};
};

CBenchObject* objects()
{
    static CBenchObject* all = [] {
        auto* list = new CBenchObject[kObjects];
        for (int i = 0; i < kObjects; ++i) {
            list[i].mBool.set(true);
            list[i].mInt16.set(static_cast<int16_t>(-i));
            list[i].mUInt16.set(static_cast<uint16_t>(i));
            list[i].mUInt32.set(static_cast<uint32_t>(i * 100));
            list[i].mFloat.set(0.001f * static_cast<float>(i));
        }
        return list;
    }();
    return all;
}

void BM_NVXmlWriteAndSerialize(benchmark::State& state)
{
    for (auto _ : state) {
        pugi::xml_document doc;
        pugi::xml_node root = doc.append_child("SystemConfig");
        CNVXmlDoc::instance().newDocument("SystemConfig");  // writers need an open document
        for (int i = 0; i < kObjects; ++i) {
            xmlBeginObject(CNVXmlNodeRef(root), objects()[i], "Src", std::to_string(i));
        }
        nvxml::removeEmptyObjects(root);
        benchmark::DoNotOptimize(nvxml::serialize(doc));
    }
}
BENCHMARK(BM_NVXmlWriteAndSerialize);

// A keyer's memory save: 250 default source records, each its element and
// its sub-records' elements (no fields), then emptied and serialized as the
// document save does. Compare with BM_NVXmlWriteAndSerialize.
void BM_NVXmlKeyerStates250(benchmark::State& state)
{
    static KeyerState* records = new KeyerState[250];
    for (auto _ : state) {
        pugi::xml_document doc;
        pugi::xml_node root = doc.append_child("SystemConfig");
        CNVXmlDoc::instance().newDocument("SystemConfig");
        for (int i = 0; i < 250; ++i) {
            CStateRecordOf<KeyerState> record(records[i], std::to_string(i + 1));
            xmlBeginObject(CNVXmlNodeRef(root), record);
        }
        nvxml::removeEmptyObjects(root);
        benchmark::DoNotOptimize(nvxml::serialize(doc));
    }
}
BENCHMARK(BM_NVXmlKeyerStates250);

void BM_NVXmlParseAndRead(benchmark::State& state)
{
    pugi::xml_document source;
    pugi::xml_node root = source.append_child("SystemConfig");
    CNVXmlDoc::instance().newDocument("SystemConfig");
    for (int i = 0; i < kObjects; ++i) {
        xmlBeginObject(CNVXmlNodeRef(root), objects()[i], "Src", std::to_string(i));
    }
    const std::string bytes = nvxml::serialize(source);
    CBenchObject target;
    for (auto _ : state) {
        pugi::xml_document doc;
        nvxml::parseLatin1(doc, bytes.data(), bytes.size());
        const CNVXmlNodeRef top(doc.document_element());
        for (int i = 0; i < kObjects; ++i) {
            xmlFindObject(top, target, "Src", std::to_string(i));
        }
        benchmark::DoNotOptimize(target.mFloat.get());
    }
}
BENCHMARK(BM_NVXmlParseAndRead);

// The whole system configuration element, saved to the file's bytes and
// loaded back from them: its parameters and a router-source list of 240
// items, about 1,000 elements each way (counted as "elements"). Compare per
// element with BM_NVXmlWriteAndSerialize plus BM_NVXmlParseAndRead (1,200
// elements each way). The tally and resource parts are not asked: there is
// no router. The system options hold a crop, so their load runs whole: the
// genlock apply and the 40 crop deliveries (counted as "deliveries") to a
// router that only answers.
struct CAnsweringRouter : CMsgDeliveryIface {
    uint32_t deliver(CFrameMsg&) override
    {
        ++count;
        return kIOCSuccess;
    }
    size_t count = 0;
};

void BM_SystemConfigSaveAndLoad(benchmark::State& state)
{
    std::ostringstream quiet;
    std::streambuf* console = std::cout.rdbuf(quiet.rdbuf());
    static CAnsweringRouter* options = new CAnsweringRouter();
    static CSystemConfig* config = [] {
        auto* made = new CSystemConfig(CSystemConfig::deviceID(), CFrameID(CFrameID(), 49));
        made->getSystemOptions().setRouter(options);
        made->getSystemOptions().getProductionCropParam(kPIDTEProductionCropTopPos)->set(1.5f);
        CPISetData set(kPIDStillStoreName, 0, kSetCmdAbs, true);
        set.setString("Store");
        made->getStillStoreNameParam().setAbs(&set);
        made->getEICLoginRestrictedParam().set(true);
        CListGuard guard(made->getRouterSourceList());
        for (int i = 0; i < 240; ++i) {
            CListItemRtrSrcAndExtDev item;
            item.mDeviceID = static_cast<uint16_t>(i);
            item.mDeviceType = 2;
            item.setRouterSrcName(("VTR " + std::to_string(i)).c_str());
            made->getRouterSourceList().insert(0, &item);
        }
        return made;
    }();
    size_t elements = 0;
    const size_t delivered = options->count;
    for (auto _ : state) {
        pugi::xml_document doc;
        pugi::xml_node root = doc.append_child("SystemConfig");
        CNVXmlDoc::instance().newDocument("SystemConfig");
        CNVXmlNodeRef top(root);
        CFrameMsg save;
        save.mOpType = kIOCOpTypeNVSave;
        save.mXmlElement = &top;
        config->processMsg(save);
        nvxml::removeEmptyObjects(root);
        const std::string bytes = nvxml::serialize(doc);

        pugi::xml_document loaded;
        nvxml::parseLatin1(loaded, bytes.data(), bytes.size());
        CNVXmlNodeRef from(loaded.document_element());
        CFrameMsg load;
        load.mOpType = kIOCOpTypeNVLoad;
        load.mXmlElement = &from;
        config->processMsg(load);
        elements = static_cast<size_t>(loaded.select_nodes("//*").size()) - 1;
        quiet.str("");
    }
    std::cout.rdbuf(console);
    state.counters["elements"] = static_cast<double>(elements);
    state.counters["deliveries"] =
        benchmark::Counter(static_cast<double>(options->count - delivered), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SystemConfigSaveAndLoad);

}  // namespace
