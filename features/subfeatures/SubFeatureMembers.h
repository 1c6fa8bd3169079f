// A sub-feature's register members as one constant table. The rows stand
// in the order the register operations visit the members; the register XML,
// the copy/swap text and the scratch recall each take the rows in an order
// of their own, given with the rows. Everything the owner does with its
// members (the register walk, XML, text, page attachment) comes from the
// table, so the orders live in one place.
//
// A row is made from a pointer to the member, so a table is defined where
// the members may be named (a static member of the feature):
//
//   const CSubFeatureTable<CFrFWashGen, 4> CFrFWashGen::kMembers = {
//       {{subfeature::object<&CFrFWashGen::mPathGroup>(), subfeature::value<CRegIntrpTag, &...>(), ...}},
//       /* XML */ {4, {0, 1, 2, 3}}, /* text */ {3, {0, 1, 2}}, /* scratch */ {3, {0, 1, 2}}};
//
// Table walks allocate nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <type_traits>

#include "emem/AdtParam.h"
#include "emem/RegIfaces.h"
#include "emem/RegParamXml.h"
#include "emem/CurvePath.h"
#include "emem/EMemXml.h"
#include "nv/NVTextFile.h"

class CEMemPageStore;

template <class F>
struct CSubFeatureMember {
    CRegOpsIface& (*mRegOps)(F&);
    void (*mSaveXml)(F&, CNVXmlNodeRef);
    void (*mLoadXml)(F&, CNVXmlNodeRef);
    // A value (a line's values are tab-separated) or a nested section.
    void (*mWrite)(F&, std::ostream&);
    bool (*mRead)(F&, std::istream&);
    void (*mAttach)(F&, CEMemPageStore&);
    bool mSection;
};

// Row indexes, the first mCount of mRow.
template <size_t N>
struct CSubFeatureOrder {
    uint8_t mCount;
    std::array<uint8_t, N> mRow;
};

template <class F, size_t N>
struct CSubFeatureTable {
    std::array<CSubFeatureMember<F>, N> mRows;
    CSubFeatureOrder<N> mXml;
    CSubFeatureOrder<N> mText;
    CSubFeatureOrder<N> mScratch;

    // The instance's register list for CRegMemberList, in row order.
    void fillRegMembers(F& f, std::array<CRegOpsIface*, N>& members) const
    {
        for (size_t i = 0; i < N; ++i) members[i] = &mRows[i].mRegOps(f);
    }
    void attach(F& f, CEMemPageStore& pages) const
    {
        for (const CSubFeatureMember<F>& row : mRows) row.mAttach(f, pages);
    }
    void saveXml(F& f, CNVXmlNodeRef element) const
    {
        for (uint8_t i = 0; i < mXml.mCount; ++i) mRows[mXml.mRow[i]].mSaveXml(f, element);
    }
    void loadXml(F& f, CNVXmlNodeRef element) const
    {
        for (uint8_t i = 0; i < mXml.mCount; ++i) mRows[mXml.mRow[i]].mLoadXml(f, element);
    }
    void recall(F& f, const CEMemReg& reg) const { recall(f, reg, mScratch); }
    // The members of an order of the owner's choosing (a copy/swap selection).
    void recall(F& f, const CEMemReg& reg, const CSubFeatureOrder<N>& order) const
    {
        for (uint8_t i = 0; i < order.mCount; ++i) mRows[order.mRow[i]].mRegOps(f).recallRegister(reg);
    }
    // Values tab-separated; the last of a run ends its line; sections stand
    // on their own lines.
    void writeText(F& f, std::ostream& out, const CSubFeatureOrder<N>& order) const
    {
        for (uint8_t i = 0; i < order.mCount; ++i) {
            const CSubFeatureMember<F>& row = mRows[order.mRow[i]];
            row.mWrite(f, out);
            if (row.mSection) continue;
            const bool valueFollows = i + 1 < order.mCount && !mRows[order.mRow[i + 1]].mSection;
            out << (valueFollows ? '\t' : '\n');
        }
    }
    void writeText(F& f, std::ostream& out) const { writeText(f, out, mText); }
    // Stops at the first member that does not read; the members read stay.
    bool readText(F& f, std::istream& in, const CSubFeatureOrder<N>& order) const
    {
        for (uint8_t i = 0; i < order.mCount; ++i) {
            if (!mRows[order.mRow[i]].mRead(f, in)) return false;
        }
        return true;
    }
    bool readText(F& f, std::istream& in) const { return readText(f, in, mText); }
};

namespace subfeature {

template <class T>
struct MemberOf;
template <class C, class P>
struct MemberOf<P C::*> {
    using Class = C;
    using Type = P;
};

// The nested request of a part.
template <bool passOn, class F>
CopySwapItem item(const F& owner, CTextStateIface& part)
{
    if (passOn) return CopySwapItem{&part, owner.mValueA, owner.mValueB, 0, 0};
    return CopySwapItem{&part};
}

// A register parameter: its element under the tag, a value in the text.
template <class Tag, auto M>
constexpr CSubFeatureMember<typename MemberOf<decltype(M)>::Class> value()
{
    using F = typename MemberOf<decltype(M)>::Class;
    return {
        [](F& f) -> CRegOpsIface& { return f.*M; },
        [](F& f, CNVXmlNodeRef e) { saveRegParam<Tag>(e, f.*M); },
        [](F& f, CNVXmlNodeRef e) { loadRegParam<Tag>(e, f.*M); },
        [](F& f, std::ostream& out) { writeParamValue(out, f.*M); },
        [](F& f, std::istream& in) { return readStateValue(in, f.*M); },
        [](F& f, CEMemPageStore& pages) { (f.*M).attach(pages); },
        false,
    };
}

// A part with its own register interfaces and state text (a path group, a
// sub-feature): its "obj" element, a nested section with the values 0, or
// with the owner's mode word and action code when passOn is set.
template <auto M, bool passOn = false>
constexpr CSubFeatureMember<typename MemberOf<decltype(M)>::Class> object()
{
    using F = typename MemberOf<decltype(M)>::Class;
    using P = typename MemberOf<decltype(M)>::Type;
    return {
        [](F& f) -> CRegOpsIface& { return f.*M; },
        [](F& f, CNVXmlNodeRef e) { saveObjNode(e, f.*M); },
        [](F& f, CNVXmlNodeRef e) { loadObjNode(e, f.*M); },
        [](F& f, std::ostream& out) { copySwapSave(out, item<passOn>(f, f.*M)); },
        [](F& f, std::istream& in) { return !copySwapLoad(in, item<passOn>(f, f.*M)).fail(); },
        [](F& f, CEMemPageStore& pages) {
            if constexpr (std::is_base_of<CKfPathGroup, P>::value) {
                (f.*M).attach(pages);
            } else {
                (f.*M).attachRegisters(pages);
            }
        },
        true,
    };
}

}  // namespace subfeature
