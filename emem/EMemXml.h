// Register-capable objects in the E-MEM files and in copy/swap text.
//
// In a register's XML each register-capable part of a feature is an element
// of its own, named by its register name:
//
//   <KF_PathGrp ID="3000010" nType="obj"> ... its register elements ... </KF_PathGrp>
//
// The "ID" is the lower-case hexadecimal identifier without leading zeros;
// identifiers above 0xff are written as their logical identifier, so that a
// file moves between frames whose device numbering differs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "emem/RegIfaces.h"
#include "emem/RegParamTemplates.h"
#include "nv/NVXmlDoc.h"

constexpr const char* kPathGroupRegName = "KF_PathGrp";

// The logical identifier of a device identifier, as the system resource
// manager's directory records it; false when there is none. The resource
// manager hands it over at start-up (it lives above the E-MEM).
using EMemLogicalDIDMapper = bool (*)(uint32_t did, uint32_t& logical);
void setEMemLogicalDIDMapper(EMemLogicalDIDMapper mapper);

// The "ID" text of an object: its identifier up to 0xff, otherwise the
// logical one (the identifier itself while no mapper is set or the
// directory has none for it).
std::string eMemObjIdText(const CDeviceID& did);

// The same text of an XML interface's own identifier.
std::string logicalDIDText(const CRegXmlNode& object);
// The logical identifier that the resource manager records for an owner's
// identifier; all ones when none is recorded (or no mapper is set).
uint32_t getLogicalDID(const CDeviceID& owner);
inline bool hasLogicalDID(const CDeviceID& owner) { return getLogicalDID(owner) != kDIDNoneValue; }

// Appends the object's element under the node and lets the object save
// into it; "error writing section - <name>, tag - <ID>" and nothing else
// when it cannot be appended. Answers the node.
CNVXmlNodeRef saveObjNode(CNVXmlNodeRef node, CRegXmlNode& object);
// The first child element of the object's name and "ID" ("nType" is not
// compared) is loaded by the object. A missing element (or a null node)
// loads the object from nothing, so that it takes its defaults, only when
// gNVLoadMode is 1. Answers the node.
CNVXmlNodeRef loadObjNode(CNVXmlNodeRef node, CRegXmlNode& object);

// A register-capable object whose register operations go to its members,
// each in the order of the list the object sets, each once.
class CRegMemberList : public CRegFeatureIface {
public:
    using CRegFeatureIface::CRegFeatureIface;

    void recallFromRequest(const CEMemRecallRequest& request) override
    {
        for (size_t i = 0; i < mCount; ++i) mMembers[i]->recallFromRequest(request);
    }
    void learnRegister(const CEMemLearnRequest& request) override
    {
        for (size_t i = 0; i < mCount; ++i) mMembers[i]->learnRegister(request);
    }
    void recallRegister(const CEMemReg& reg) override
    {
        for (size_t i = 0; i < mCount; ++i) mMembers[i]->recallRegister(reg);
    }
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override
    {
        for (size_t i = 0; i < mCount; ++i) mMembers[i]->copyRegister(from, to);
    }
    void swapWithUserDefault(const CEMemReg& reg) override
    {
        for (size_t i = 0; i < mCount; ++i) mMembers[i]->swapWithUserDefault(reg);
    }
    void swapCurrentWithUserDefault() override
    {
        for (size_t i = 0; i < mCount; ++i) mMembers[i]->swapCurrentWithUserDefault();
    }
    void workingBuffer(int mode) override
    {
        for (size_t i = 0; i < mCount; ++i) mMembers[i]->workingBuffer(mode);
    }

protected:
    // The list stays the object's (a member array).
    void setRegMembers(CRegOpsIface* const* members, size_t count)
    {
        mMembers = members;
        mCount = count;
    }

private:
    CRegOpsIface* const* mMembers = nullptr;
    size_t mCount = 0;
};

// One value of a feature's state text through gRegStreamContext (bools
// alphabetic; written by writeParamValue). The reader skips the white
// space after the value and answers false, storing nothing, for a text
// that is no value of the kind.
template <class P>
bool readStateValue(std::istream& in, P& param)
{
    in >> std::boolalpha;
    if (!param.readRegisterValue(in, gRegStreamContext)) {
        return false;
    }
    numbertext::skipBlanks(in);
    // The end of the text after the last value is no error.
    in.clear(in.rdstate() & ~std::ios::failbit);
    return !in.bad();
}

// The XML interface of an E-MEM level or sublevel: the object's element
// ("EL" or "ESL") in the register files, its owning feature (whose
// logical identifier decides whether it is stored) and its file kind (0 the
// E-MEM register file, 2 the external DPM's).
class CEMemXmlElementIface : public CRegXmlNode {
public:
    using CRegXmlNode::CRegXmlNode;
    virtual CDeviceID getXmlOwnerDID() const = 0;
    virtual bool isOfKind(int kind) = 0;
};

// Levels: answer kind 2 for the external DPM's levels (5 and 30), else 0.
class CEMemFeatureLevelOps : public CEMemXmlElementIface {
public:
    using CEMemXmlElementIface::CEMemXmlElementIface;
    // Kind 0: the E-MEM register file.
    static CNVXmlNodeRef save(CNVXmlNodeRef parent, CEMemFeatureLevelOps& level);
    static CNVXmlNodeRef load(CNVXmlNodeRef parent, CEMemFeatureLevelOps& level);
    // The same with the element found in an index of the parent's children
    // by "ID" (a file's levels, looked up among all its sublevels).
    static void load(const CNVChildIndex& parent, CEMemFeatureLevelOps& level);
    static bool isLevelOfKind(uint32_t levelID, int kind) { return (levelID == 5 || levelID == 30 ? 2 : 0) == kind; }
};

class CEMemFeatureSubLevelOps : public CEMemXmlElementIface {
public:
    using CEMemXmlElementIface::CEMemXmlElementIface;
    static CNVXmlNodeRef save(CNVXmlNodeRef parent, CEMemFeatureSubLevelOps& sublevel);
    // The sublevel's own element (found by the file reader).
    static CNVXmlNodeRef load(CNVXmlNodeRef element, CEMemFeatureSubLevelOps& sublevel);
};

// A level of the external DPM register file (kind 2), for the file pass;
// the level stays the caller's.
class CEMemEdpmLevelWrapper {
public:
    explicit CEMemEdpmLevelWrapper(CEMemFeatureLevelOps* level) : mLevel(level) {}
    ~CEMemEdpmLevelWrapper() = default;
    CEMemFeatureLevelOps* get() const { return mLevel; }
    static CNVXmlNodeRef save(CNVXmlNodeRef parent, CEMemEdpmLevelWrapper& wrapper);
    static CNVXmlNodeRef load(CNVXmlNodeRef parent, CEMemEdpmLevelWrapper& wrapper);
    static void load(const CNVChildIndex& parent, CEMemEdpmLevelWrapper& wrapper);

private:
    CEMemFeatureLevelOps* mLevel;
};

class CEMemEdpmSublevelWrapper {
public:
    explicit CEMemEdpmSublevelWrapper(CEMemFeatureSubLevelOps* sublevel) : mSublevel(sublevel) {}
    ~CEMemEdpmSublevelWrapper() = default;
    CEMemFeatureSubLevelOps* get() const { return mSublevel; }
    static CNVXmlNodeRef save(CNVXmlNodeRef parent, CEMemEdpmSublevelWrapper& wrapper);
    static CNVXmlNodeRef load(CNVXmlNodeRef element, CEMemEdpmSublevelWrapper& wrapper);

private:
    CEMemFeatureSubLevelOps* mSublevel;
};

// The header elements of the register files that are no register
// parameter's own.
namespace eMemFileXml {

// Flags ("Empty_Bits", "EDPM_Bits", "RegEmpty"): <param name=".."
// datatype="adtParam">false</param>, written only when false; a missing
// element, or one that is no bool, reads true.
void saveFlag(CNVXmlNodeRef node, const char* name, bool value);
bool loadFlag(CNVXmlNodeRef node, const char* name);
bool loadFlag(const CNVChildIndex& children, const char* name);
// "RegHdr" of a bool kept outside a register parameter: written only when
// true. The reader answers false when the element is missing or is no bool
// (the value then stays).
void saveRegHdrBool(CNVXmlNodeRef node, const char* name, bool value);
bool readRegHdrBool(CNVXmlNodeRef node, const char* name, bool& value);
bool readRegHdrBool(const CNVChildIndex& children, const char* name, bool& value);
// "RegHdrStr": written unless empty (the default); a missing element or
// one without text reads "".
void saveRegHdrStr(CNVXmlNodeRef node, const char* name, const std::string& value);
std::string loadRegHdrStr(CNVXmlNodeRef node, const char* name);
// The readers above also take an index of the node's children by "name".
std::string loadRegHdrStr(const CNVChildIndex& children, const char* name);

}  // namespace eMemFileXml
