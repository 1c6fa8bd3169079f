// A configuration object's trip through the NV XML layer without the disk:
// 200 objects of five parameters written and turned into the file's bytes,
// and those bytes loaded and read back parameter by parameter.
#include <benchmark/benchmark.h>

#include <string>

#include "api/cpi/ParamTypes.h"
#include "features/me/KeyerState.h"
#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"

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

}  // namespace
