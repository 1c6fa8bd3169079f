#include "nv/NVXmlDoc.h"

#include <iostream>

#include "platform/drive.h"

CNVXmlDoc& CNVXmlDoc::instance()
{
    static CNVXmlDoc* doc = new CNVXmlDoc();  // lives for the program
    return *doc;
}

void CNVXmlDoc::newDocument(const char* rootTag)
{
    mDoc.reset();
    mDoc.append_child(rootTag != nullptr ? rootTag : "");
}

CNVXmlNodeRef CNVXmlDoc::getRoot() const { return CNVXmlNodeRef(mDoc.document_element()); }

bool CNVXmlDoc::load(const char* winPath)
{
    pugi::xml_document loaded;
    const pugi::xml_parse_result result = platform::drive::loadXml(loaded, winPath);
    if (!result || !loaded.document_element()) {
        std::cout << "CNVXmlDoc: cannot load " << (winPath != nullptr ? winPath : "") << ": "
                  << result.description() << std::endl;
        return false;
    }
    mDoc.reset(loaded);
    return true;
}

bool CNVXmlDoc::save(const char* winPath) const { return platform::drive::saveXml(mDoc, winPath); }

bool CNVXmlDoc::writeSimpleString(CNVXmlNodeRef parent, NVXmlTextElement& element)
{
    element.done = false;
    if (parent.isNull()) {
        return false;
    }
    pugi::xml_node child = parent.node().append_child(element.tag.c_str());
    element.done = child && child.append_child(pugi::node_pcdata).set_value(element.text.c_str());
    return element.done;
}

bool CNVXmlDoc::readSimpleString(CNVXmlNodeRef parent, NVXmlTextElement& element) const
{
    if (parent.isNull()) {
        return false;
    }
    pugi::xml_node child = parent.node().child(element.tag.c_str());
    pugi::xml_node text = child.first_child();
    if (!child || text.type() != pugi::node_pcdata) {
        return false;
    }
    element.text = text.value();
    return true;
}

CNVXmlNodeRef xmlWriteParamNode(CNVXmlNodeRef parent, ParamBasicXML& param)
{
    if (CNVXmlDoc::instance().getRoot().isNull() || parent.isNull()) {
        std::cout << "error writing paramNode - " << param.name << std::endl;
        return parent;
    }
    pugi::xml_node element = parent.node().append_child(param.tag.c_str());
    element.append_attribute("name").set_value(param.name.c_str());
    element.append_attribute("datatype").set_value(param.typeName.c_str());
    element.append_child(pugi::node_pcdata).set_value(param.value.c_str());
    param.node = CNVXmlNodeRef(element);
    return parent;
}

CNVXmlNodeRef xmlReadParamNode(CNVXmlNodeRef node, ParamBasicXML& param)
{
    param.node.release();
    if (node.isNull()) {
        return node;
    }
    pugi::xml_node element =
        node.node().find_child_by_attribute(param.tag.c_str(), "name", param.name.c_str());
    if (element && element.first_child().type() == pugi::node_pcdata) {
        param.value = element.first_child().value();
        param.node = CNVXmlNodeRef(element);
    }
    return node;
}
