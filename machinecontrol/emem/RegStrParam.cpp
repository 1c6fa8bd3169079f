#include "machinecontrol/emem/RegStrParam.h"

#include <sstream>

#include "api/cpi/PIDDictionary.h"

CRegStrParam::CRegStrParam(uint16_t pid, const std::string& def) : CRegParamLinkedTemplate<std::string>(pid, false, def)
{
    mValueType = kParamTypeString;
}

bool CRegStrParam::writeRegisterValue(std::ostream& out, const CRegisterTarget& target)
{
    paramkind::CTextGuard<std::string> guard;
    if (target.isLive()) {
        out << '"' << mCurrent << '"';
        return true;
    }
    if (!takesPart(target)) {
        return false;
    }
    out << '"' << registerValue(target.getRegRef()) << '"';
    return true;
}

bool CRegStrParam::readRegisterValue(std::istream& in, const CRegisterTarget& target)
{
    std::string text;
    std::getline(in, text, '\t');
    return readQuoted(text, target);
}

bool CRegStrParam::readQuoted(const std::string& text, const CRegisterTarget& target)
{
    if (!target.isLive() && !takesPart(target)) {
        return false;
    }
    return storeReadValue(unquote(text), target);
}

std::string CRegStrParam::unquote(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || text[first] != '"') {
        return std::string();
    }
    const size_t last = text.rfind('"');
    if (last == first) {
        return std::string();
    }
    return text.substr(first + 1, last - first - 1);
}

CNVXmlNodeRef saveRegStr(CNVXmlNodeRef parent, CRegStrParam& param)
{
    if (param.isRegisterDefault()) {
        return parent;
    }
    std::ostringstream out;
    if (!param.writeRegisterValue(out, gRegisterTarget)) {
        return parent;
    }
    ParamBasicXML record;
    record.tag = CRegStrParam::kTag;
    record.name = param.getParamName();
    record.value = out.str();
    record.typeName = gParamTypeNames[kParamTypeString];
    xmlWriteParamNode(parent, record);
    return parent;
}

CNVXmlNodeRef loadRegStr(CNVXmlNodeRef node, CRegStrParam& param)
{
    if (node.isNull()) {
        param.setTargetRegisterToDefault();
        return node;
    }
    ParamBasicXML record;
    record.tag = CRegStrParam::kTag;
    record.name = param.getParamName();
    xmlReadParamNode(node, record);
    if (record.node.isNull()) {
        param.setTargetRegisterToDefault();
        return node;
    }
    param.readQuoted(record.value, gRegisterTarget);
    return node;
}
