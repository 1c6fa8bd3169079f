// The tally graph and its calculations, the contributions of the M/Es, the
// external DPM and the mapped outputs, the on-air publishing, the relay
// blocks and the saved state, on a scripted frame.
#include <gtest/gtest.h>

#include <vector>

#include "api/cpi/PIDs.h"
#include "devices/tally/FrameTallyCalc.h"
#include "devices/tally/FrameTallyRelayBlk.h"
#include "devices/tally/TallyContribs.h"
#include "hal/ReferenceStatus.h"
#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"
#include "nv/PIEventData.h"
#include "tests/devices/tally/TallyFixture.h"
#include "tests/support/TestSupport.h"

using namespace tallytest;

namespace {

// Lists nodes in ascending order, so expected lists must be sorted too. Node 0 is skipped and
// would go unnoticed if it were marked.
std::vector<int> marked(const tally::Result& result) {
    std::vector<int> nodes;
    for (int n = 1; n < tally::kNumNodes; ++n)
        if (result.n[n]) nodes.push_back(n);
    return nodes;
}

bool has(const tally::Result& result, int node) { return result.n[node] != 0; }

// Node numbers of M/E p (0-4).
int outputNode(int p, int r) { return 97 + 6 * p + r; }
// Sixteen buses per M/E from node 147: bus 12 of M/E 1 is 159 and bus 0 of M/E 4 is 195. Outputs
// take six nodes per M/E from 97, so M/E 4's output A is 97 + 18 = 115.
int busNode(int p, int b) { return 147 + 16 * p + b; }

// Tests set the scripted host, run one or more fields, then read results from the manager or from
// what the host recorded. State set on the host has no effect on results until the next field.
class Tally : public ::testing::Test {
protected:
    Tally() {
        // The images must exist before the manager is constructed, because it opens the relay
        // service on them.
        makeHostIfImages();
        testsupport::StdoutCapture quiet;
        mgr.reset(new CFrameTallyMgr(CDeviceID(kDIDTallyCalc, 0, 0), CFrameID(), &host));
    }
    CFrameTallyCalc& calc(int k) { return *mgr->getCalc(k); }
    void field(int count = 1) {
        for (int i = 0; i < count; ++i) mgr->fieldUpdate();
    }
    // Calculation k on, of the type given.
    void useCalc(int k, int16_t type) {
        // A failed ASSERT here leaves only this helper; the calling test goes on with the failure
        // recorded.
        ASSERT_EQ(panelSet(*mgr, kPIDTallyCalcOn, calcDID(k), 1, 'b'), kIOCSuccess);
        ASSERT_EQ(panelSet(*mgr, kPIDTallyCalcType, calcDID(k), type), kIOCSuccess);
    }

    // Declared before the manager, which holds a pointer to it, so the manager is destroyed first.
    FakeHost host;
    std::unique_ptr<CFrameTallyMgr> mgr;
};

// ---- the graph ----

TEST(TallyGraph, WalksAndDirectSources) {
    // Walks run from a destination back to what feeds it. The numbers follow the real node layout:
    // 97 and 103 are output A of M/E 1 and 2, and 159 and 175 are their background A buses, so 97
    // reaches 7 both through M/E 2 and through bus 160.
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> edges;  // destination <- source
        int start;
        bool direct;
        std::vector<int> expected;
    } const cases[] = {
        {"a source direct and through a re-entry is marked once, the re-entry too",
         {{97, 159}, {159, 103}, {103, 175}, {175, 7}, {97, 160}, {160, 7}},
         97,
         false,
         {7, 97, 103, 159, 160, 175}},
        {"a cycle of re-entries is walked once", {{97, 103}, {103, 97}, {103, 5}}, 97, false, {5, 97, 103}},
        {"node 0 marks nothing", {{97, 5}}, 0, false, {}},
        {"the direct source is the lowest feeding node", {{159, 103}, {159, 5}}, 159, true, {5}},
        {"not what the direct source carries", {{159, 103}, {103, 7}}, 159, true, {103}},
    };
    CTallyGraph graph;
    // One result serves all cases, so each call must also drop the marks of the case before it.
    tally::Result result;
    for (const Case& c : cases) {
        graph.clear();
        for (const auto& e : c.edges) graph.addTallyEdge(uint32_t(e.first), uint32_t(e.second));
        // A direct lookup marks only the feeding node and not its start, whereas a walk marks its
        // start as well.
        if (c.direct)
            graph.getDirectSource(result, uint32_t(c.start));
        else
            graph.getReachableNodes(result, uint32_t(c.start));
        EXPECT_EQ(marked(result), c.expected) << c.what;
    }
}

// Fields refill the rows of earlier ones: after each clear no edge of any
// earlier field is left, whether its row was refilled or not.
TEST(TallyGraph, ClearForgetsTheEdgesOfEveryField) {
    // Each field feeds 97 from a different bus: 159, then 160, then 161. If row 97, 159 or 160
    // kept an old edge, the walk would show an extra bus or source 7 or 8.
    struct Field {
        std::vector<std::pair<int, int>> edges;  // destination <- source
        std::vector<int> reachedFrom97;
    } const fields[] = {
        {{{97, 159}, {159, 7}, {330, 1}}, {7, 97, 159}},
        {{{97, 160}, {160, 8}}, {8, 97, 160}},
        {{{97, 161}, {330, 2}}, {97, 161}},
        {{}, {97}},
    };
    CTallyGraph graph;
    tally::Result result;
    // Collects the edges of all former fields, not just the last, to catch a row that is missed by
    // one clear and surfaces after a later one.
    std::vector<std::pair<int, int>> earlier;
    int f = 0;
    for (const Field& field : fields) {
        graph.clear();
        for (const auto& e : earlier) EXPECT_FALSE(graph.hasEdge(uint32_t(e.first), uint32_t(e.second))) << f;
        for (const auto& e : field.edges) graph.addTallyEdge(uint32_t(e.first), uint32_t(e.second));
        for (const auto& e : field.edges) EXPECT_TRUE(graph.hasEdge(uint32_t(e.first), uint32_t(e.second))) << f;
        // The walk marks its start even when nothing feeds it, so the empty last field still gives
        // 97.
        graph.getReachableNodes(result, 97);
        EXPECT_EQ(marked(result), field.reachedFrom97) << f;
        earlier.insert(earlier.end(), field.edges.begin(), field.edges.end());
        ++f;
    }
    // A field of more edges than the clear lists, then a small one.
    for (uint32_t d = 1; d <= 20; ++d)
        for (uint32_t n = 1; n < uint32_t(tally::kNumNodes); ++n) graph.addTallyEdge(d, n);
    graph.clear();
    // The small field after the big one checks that clear returns to normal: the second clear must
    // remove this edge too.
    graph.addTallyEdge(97, 5);
    graph.clear();
    int left = 0;
    // Every pair is tested, since a leftover could sit in a row that no walk would visit.
    for (uint32_t d = 1; d < uint32_t(tally::kNumNodes); ++d)
        for (uint32_t n = 1; n < uint32_t(tally::kNumNodes); ++n) left += graph.hasEdge(d, n) ? 1 : 0;
    EXPECT_EQ(left, 0);
    graph.getReachableNodes(result, 1);
    EXPECT_EQ(marked(result), std::vector<int>{1});
}

// ---- calculations and publishing ----

TEST_F(Tally, OnAirCalculationsPublishOnlyChanges) {
    // Index 3 is M/E 4. Suite 1's on-air calculation covers it from the start, without any mapping
    // call.
    FakeME& me4 = host.mes[3];  // suite 1's slot 3
    // Bus 12 carries background A. Keyers use buses 0 to 11 in fill and key pairs, so keyer 1 is
    // buses 0 and 1.
    me4.source[12] = 5;
    me4.bkgdTally[0][0] = 2;  // background A on output A
    me4.source[0] = 20;
    me4.keyerTally[0][1] = 2;  // keyer 1 on output B
    field();
    const tally::Result& r = calc(1).getResult();
    // The key bus is expected although its source is 0, because keyer 1 is on air on B. The nodes
    // are 5, 20, 115, 116, 207, 195 and 196.
    for (int n : {5, 20, outputNode(3, 0), outputNode(3, 1), busNode(3, 12), busNode(3, 0), busNode(3, 1)})
        EXPECT_TRUE(has(r, n)) << n;
    // Outputs A to D are sources too (re-entries), marked as the walks' roots.
    const std::vector<OnAirCall> first{{5, true, 0}, {20, true, 0}, {115, true, 0}, {116, true, 0}, {117, true, 0},
                                       {118, true, 0}};
    // Calls come in ascending source order. Bus nodes such as 207 are marked in the result but not
    // published as sources.
    EXPECT_EQ(host.published, first);
    EXPECT_TRUE(me4.onAir[12] && me4.onAir[1]);
    EXPECT_TRUE(marked(calc(6).getResult()).empty()) << "suite 2 has no M/E yet";

    // The count is compared after two idle fields, which shows that unchanged bus states are not
    // written again.
    const int writes = me4.onAirWrites;
    field(2);
    EXPECT_EQ(host.published.size(), first.size()) << "nothing changed, nothing published";
    EXPECT_EQ(me4.onAirWrites, writes);

    // Only the background source changes, so one call turns 5 off and one turns 6 on; 20 and the
    // output roots stay on and are not repeated.
    me4.source[12] = 6;
    host.published.clear();
    field();
    EXPECT_EQ(host.published, (std::vector<OnAirCall>{{5, false, 0}, {6, true, 0}}));

    // Suite 2 is given the M/E in its slot 3; a released slot is empty again.
    host.published.clear();
    // The first identifier is the physical M/E, the second the slot and the last argument the
    // suite counted from 1. getPhysicalME and the published calls count suites from 0.
    mgr->setSuiteMEMapping(CDeviceID(kDIDME, 3u, 0u, 0u, 0u), CDeviceID(kDIDME, 3u, 0u, 0u, 0u), 2);
    field();
    EXPECT_EQ(host.published, (std::vector<OnAirCall>{{6, true, 1}, {20, true, 1}, {115, true, 1}, {116, true, 1},
                                                       {117, true, 1}, {118, true, 1}}));
    // An identifier of all ones releases the slot, which then reads as -1.
    mgr->setSuiteMEMapping(CDeviceID(0xFFFFFFFFu), CDeviceID(kDIDME, 3u, 0u, 0u, 0u), 2);
    EXPECT_EQ(mgr->getPhysicalME(1, 3), -1);
    mgr->setSuiteMEMapping(CDeviceID(kDIDME, 10u, 0u, 0u, 0u), CDeviceID(kDIDME, 3u, 0u, 0u, 0u), 1);
    EXPECT_EQ(mgr->getPhysicalME(0, 3), 3) << "the external DPM changes no map";

    // A panel's type 1 makes calculation 1 a plain on-air calculation.
    host.published.clear();
    // The type change replaces the publishing strategy, so source 7 appears in the result but no
    // call for suite index 0 follows.
    ASSERT_EQ(panelSet(*mgr, kPIDTallyCalcType, calcDID(1), 1), kIOCSuccess);
    me4.source[12] = 7;
    field();
    EXPECT_TRUE(has(calc(1).getResult(), 7));
    // Calls for suite index 1 can still arrive, because the slot released above takes effect only
    // in this field and turns suite 2's sources off.
    for (const OnAirCall& call : host.published) EXPECT_EQ(call.suite, 1) << call;
}

TEST_F(Tally, StrategiesFollowTheType) {
    FakeME& me1 = host.mes[0];
    // Source 9 sits on background A, which is on air, and 11 on background B, which is only in the
    // look-ahead. Each strategy is recognised by which of the two it finds.
    me1.source[12] = 9;
    me1.bkgdTally[0][0] = 2;  // on air on A
    me1.source[13] = 11;
    me1.bkgdLook[1][0] = 2;  // on A after the next transition
    // This bus is node 147 + 16 = 163, exactly where bus 16 of M/E 1 would land if the number were
    // not checked.
    host.mes[1].source[0] = 77;  // M/E 2's first bus
    struct Case {
        const char* what;
        int16_t type;
        uint16_t tribPID;
        int16_t trib;
        std::vector<int> in, out;
    } const cases[] = {
        {"on-air", 1, kPIDMETallyTrib, 0, {9, outputNode(0, 0)}, {11}},
        {"type 7 is on-air", 7, kPIDMETallyTrib, 0, {9}, {11}},
        {"look-ahead", 0, kPIDMELapTallyTrib, 0, {11, 287}, {9}},
        {"bus-iso: the bus's own source", 2, kPIDBusIsoMETallyTrib, 12, {9}, {11, busNode(0, 12)}},
        {"bus-iso 16 is no bus, not the next M/E's first", 2, kPIDBusIsoMETallyTrib, 16, {}, {77, 9}},
    };
    for (const Case& c : cases) {
        testsupport::StdoutCapture quiet;
        useCalc(2, c.type);
        // All three levels get the same value in each case, so that only the type and the
        // contribution differ between cases.
        for (int i = 1; i <= 3; ++i) ASSERT_EQ(panelSet(*mgr, kPIDCalcLevel, calcDID(2, i), 0), kIOCSuccess);
        // The other two kinds are set to -1, so a contribution chosen by an earlier case can't
        // feed this one.
        for (uint16_t pid : {kPIDMETallyTrib, kPIDMELapTallyTrib, kPIDBusIsoMETallyTrib})
            panelSet(*mgr, pid, calcDID(2, 1), pid == c.tribPID ? c.trib : -1);
        field();
        for (int n : c.in) EXPECT_TRUE(has(calc(2).getResult(), n)) << c.what << " " << n;
        for (int n : c.out) EXPECT_FALSE(has(calc(2).getResult(), n)) << c.what << " " << n;
    }
    // Sets outside a range are brought into it.
    panelSet(*mgr, kPIDMETallyTrib, calcDID(2, 1), 9);
    // Entry 1 of the identifier is index 0 here; the upper limit is 5, so 9 becomes 5. Level -4
    // below is raised to 0 in the same way.
    EXPECT_EQ(calc(2).meTrib(0).get(), 5);
    panelSet(*mgr, kPIDCalcLevel, calcDID(2, 2), -4);
    EXPECT_EQ(calc(2).levelParam(1).get(), 0);
}

// ---- M/E contributions ----

TEST_F(Tally, TransformsInhibitKeyerBuses) {
    // Visibility and full raster count only once a transform is assigned. An assigned but
    // invisible one removes both fill and key, while a visible full-raster one keeps the fill and
    // drops the key.
    struct Case {
        bool assigned, visible, fullRaster;
        bool fill, key;
    } const cases[] = {
        {false, false, false, true, true},
        {true, false, false, false, false},
        {true, true, false, true, true},
        {true, true, true, true, false},
    };
    // Keyers 0 and 5 alike; keyer 5's state must not reach background A
    // beside it, nor keyer 4's (untransformed, visible) before it.
    FakeME& me1 = host.mes[0];
    // Keyer k has its fill on bus 2k and its key on 2k + 1, so these are buses 0 and 1, 8 and 9,
    // and 10 and 11. Bus 12, background A, follows straight after keyer 5's key.
    for (int k : {0, 4, 5}) {
        me1.keyerTally[k][0] = 2;
        me1.keyerLook[k][0] = 2;
    }
    me1.bkgdTally[0][0] = 2;
    me1.bkgdLook[0][0] = 2;
    for (const Case& c : cases) {
        // Keyer 4 is left without a transform on purpose, as the neighbour that must stay
        // unaffected.
        for (int k : {0, 5}) {
            me1.assigned[k] = c.assigned;
            me1.visible[k] = c.visible;
            me1.fullRaster[k] = c.fullRaster;
        }
        field();
        const CTallyMEContrib& m = *mgr->getMEContrib(0);
        for (int fill : {0, 10}) {
            EXPECT_EQ(m.getOnAir(0, fill) != 0, c.fill) << fill << c.assigned << c.visible << c.fullRaster;
            EXPECT_EQ(m.getLookAhead(0, fill) != 0, c.fill) << fill;
            EXPECT_EQ(m.getOnAir(4, fill) != 0, c.fill) << "preview A follows look-ahead A";
            EXPECT_EQ(m.getOnAir(0, fill + 1) != 0, c.key) << fill;
            EXPECT_EQ(m.getLookAhead(0, fill + 1) != 0, c.key) << fill;
            // The graph must agree with the contribution flags, since the calculations walk the
            // graph: output A at node 97 has an edge from key bus node 148 or 158 only when the
            // key is used.
            EXPECT_EQ(mgr->getGraph().hasEdge(uint32_t(outputNode(0, 0)), uint32_t(busNode(0, fill + 1))), c.key);
        }
        // These buses must be on in every case, whatever keyers 0 and 5 do.
        for (int bus : {8, 9, 12}) {
            EXPECT_TRUE(m.getOnAir(0, bus)) << bus << c.assigned << c.visible << c.fullRaster;
            EXPECT_TRUE(m.getLookAhead(0, bus)) << bus;
        }
    }
}

TEST_F(Tally, KeyerUseBytes) {
    // With zero opacity neither byte is set. Matte fill alone drops the fill but keeps the key,
    // and a video key drops the key. In mode 4 the key is not used and the fill only without matte
    // fill; in mode 5 neither is.
    struct Case {
        float opacity;
        bool matte, videoKey;
        int16_t mode;
        bool fillUse, keyUse;  // record bytes 3 and 5
    } const cases[] = {
        {1, false, false, 0, true, true}, {1, true, false, 0, false, true}, {1, false, true, 2, true, false},
        {1, true, true, 3, true, false},  {0, false, false, 0, false, false}, {1, false, false, 4, true, false},
        {1, true, false, 4, false, false}, {1, false, false, 5, false, false},
    };
    for (const Case& c : cases) {
        // The reference is to the same keyer in each case, so all four fields are assigned each
        // time and none carries over.
        CTallyMEView::KeyerUse& use = host.mes[0].use[2];
        use.opacity = c.opacity;
        use.matteFillOn = c.matte;
        use.videoKey = c.videoKey;
        use.mode = c.mode;
        field();
        const uint8_t* record = mgr->getMEContrib(0)->record().bytes();
        // Index 2 is bit 1 << 2 = 0x04. The whole byte is compared, so a bit set for another keyer
        // fails too.
        EXPECT_EQ(record[3], c.fillUse ? 0x04 : 0) << c.opacity << c.matte << c.videoKey << c.mode;
        EXPECT_EQ(record[5], c.keyUse ? 0x04 : 0) << c.opacity << c.matte << c.videoKey << c.mode;
    }
}

TEST_F(Tally, UtilityBusesFollowTheKeyersThatUseThem) {
    using Use = CTallyMEView::KeyerUse;
    // Selections reach a utility bus by two codings: masks, washes and the preset pattern use 5
    // for U1 and 6 for U2, while matte fill sources use 1 and 2.
    struct Case {
        const char* what;
        // Lambdas without captures convert to this plain function pointer, which keeps the table
        // constant.
        void (*set)(Use&);
        uint8_t bits;
    } const cases[] = {
        {"nothing", [](Use&) {}, 0},
        {"mask generator 2 on U2", [](Use& u) { u.maskSourceOn[1] = true, u.maskSource[1] = 6; }, CTallyMEContrib::kU2},
        {"mask generator off", [](Use& u) { u.maskSource[0] = 5; }, 0},
        {"border type 1: third matte", [](Use& u) { u.borderType = 1, u.matteFillSource[2][1] = 1; }, CTallyMEContrib::kU1},
        {"border type 3: second matte with wash",
         [](Use& u) { u.borderType = 3, u.matteWashOn[1] = true, u.matteFillSource[1][0] = 2, u.washSource[1] = 5; },
         CTallyMEContrib::kU1 | CTallyMEContrib::kU2},
        {"preset pattern in mode 4", [](Use& u) { u.mode = 4, u.presetPatternSource = 5; }, CTallyMEContrib::kU1},
        {"preset pattern outside mode 4", [](Use& u) { u.presetPatternSource = 5; }, 0},
        {"first matte's wash with matte fill",
         [](Use& u) { u.matteWashOn[0] = true, u.matteFillOn = true, u.washSource[0] = 6; }, CTallyMEContrib::kU2},
        {"first matte's wash without matte fill", [](Use& u) { u.matteWashOn[0] = true, u.washSource[0] = 6; }, 0},
    };
    for (const Case& c : cases) {
        // A fresh default record per case, so the bits can come only from the fields that case
        // sets.
        Use use;
        c.set(use);
        EXPECT_EQ(CTallyMEContrib::keyerUseBits(use), c.bits) << c.what;
    }

    // Keyer 2 on air on A with its mask on U2: U2's source is on air there.
    FakeME& me1 = host.mes[0];
    me1.keyerTally[1][0] = 2;
    me1.use[1].maskSourceOn[0] = true;
    me1.use[1].maskSource[0] = 6;
    // U2 is bus 15 and U1 is bus 14. Only U2 is named by the mask, so source 44 must be found and
    // 45 must not.
    me1.source[15] = 44;
    me1.source[14] = 45;
    useCalc(2, 1);
    panelSet(*mgr, kPIDCalcLevel, calcDID(2, 2), 0);
    panelSet(*mgr, kPIDMETallyTrib, calcDID(2, 1), 0);
    field();
    EXPECT_TRUE(has(calc(2).getResult(), 44));
    EXPECT_FALSE(has(calc(2).getResult(), 45));
    // The low four bits of this byte stand for buses 12 to 15, so bus 15 gives 1 << 3 = 0x08.
    EXPECT_EQ(mgr->getMEContrib(0)->record().bytes()[8], 0x08) << "row A flags bus 15";
}

TEST_F(Tally, MERecordGolden) {
    FakeME& me1 = host.mes[0];
    // Each bus gets its own value so that a misplaced byte shows. Buses 12 to 15 carry 1 to 4,
    // found at bytes 2, 4, 6 and 9, and buses 0 to 11 carry 5 to 16, which begin at byte 12.
    for (int b = 0; b < 12; ++b) me1.source[b] = uint16_t(5 + b);
    for (int b = 12; b < 16; ++b) me1.source[b] = uint16_t(b - 11);
    me1.bkgdTally[0][0] = 2;  // background A on A
    me1.keyerTally[0][1] = 2;  // keyer 1 on B
    me1.keyerLook[0][2] = 2;  // keyer 1 on C next
    me1.bkgdLook[1][0] = 2;  // background B on A next
    me1.bkgdLook[1][3] = 2;  // and on D
    me1.secondPreview = 3;  // preview 2 shows D
    me1.use[0].opacity = 1.0f;
    field();
    // Flags sit between the sources: byte 8 is background A on A and byte 10 keyer 1 on B.
    // Background B in the look-ahead gives 2 at byte 20 for A and byte 29 for D, repeated at bytes
    // 32 and 35 because the previews follow A and D.
    const uint8_t expected[40] = {0xF8, 0xF1, 1,  1, 2, 1, 3, 0,  1, 4,  1, 0, 5,  0, 0,  6, 0, 0,  7,  0,
                                  2,    8,    0,  0, 9, 1, 0, 10, 0, 2,  11, 0, 2, 12, 0, 2, 13, 14, 15, 16};
    const uint8_t* record = mgr->getMEContrib(0)->record().bytes();
    for (int i = 0; i < 40; ++i) EXPECT_EQ(record[i], expected[i]) << "byte " << i;
    EXPECT_TRUE(mgr->getMEContrib(0)->record().isRecordChanged());
    // Fetching the record clears its changed state; an identical field afterwards must not set it
    // again.
    mgr->getMEContrib(0)->record().getRecordToQueue();
    field();
    EXPECT_FALSE(mgr->getMEContrib(0)->record().isRecordChanged());

    // An M/E that is not active keeps its record and adds no edges.
    me1.active = false;
    me1.source[12] = 99;
    field();
    // The pointer still reads the live record: byte 2 keeps source 1 of bus 12 rather than taking
    // the new 99.
    EXPECT_EQ(record[2], 1);
    // The graph is rebuilt each field, so the edge of the previous field must be gone once the M/E
    // adds nothing.
    EXPECT_FALSE(mgr->getGraph().hasEdge(uint32_t(outputNode(0, 0)), uint32_t(busNode(0, 12))));
}

// The M/E shows its second preview value as the output itself.
TEST_F(Tally, SecondPreviewFollowsItsOutput) {
    // Values 0 to 3 select that output directly; anything outside, such as 7 or -1, falls back to
    // output 2.
    const struct {
        int16_t value;
        int output;
    } cases[] = {{1, 1}, {2, 2}, {3, 3}, {0, 0}, {7, 2}, {-1, 2}};
    FakeME& me1 = host.mes[0];
    for (const auto& c : cases) {
        // All outputs are cleared first, so background A is in the look-ahead of one output only
        // and a wrong choice leaves the preview without it.
        for (auto& row : me1.bkgdLook) row[0] = row[1] = row[2] = row[3] = 0;
        me1.bkgdLook[0][c.output] = 2;
        me1.secondPreview = c.value;
        field();
        // Preview 2 is the sixth output node of the M/E, 97 + 5 = 102, and background A's bus is
        // 159.
        EXPECT_TRUE(mgr->getGraph().hasEdge(uint32_t(outputNode(0, 5)), uint32_t(busNode(0, 12)))) << c.value;
        // Byte 35 holds preview 2's background flags, where background A is bit 0.
        EXPECT_EQ(mgr->getMEContrib(0)->record().bytes()[35], 0x01) << c.value;
    }
}

TEST_F(Tally, ExternalDpmOutputsCarryTheirVisibleKeyers) {
    FakeME& dpm = host.mes[5];
    // Index 0 is keyer 1 and outputs 0 and 2 are A and C; B gets nothing, so that its list and
    // flags can be checked as empty.
    dpm.keyerTally[0][0] = dpm.keyerTally[0][2] = 2;  // keyer 1 on A and C
    dpm.source[0] = 12;
    dpm.source[1] = 13;
    dpm.source[2] = 14;  // keyer 2, not visible
    FakeME& me1 = host.mes[0];
    // M/E 1 shows the external DPM's output A fill, so the walk runs 97, 159, 127 and on to the
    // keyer's fill source 12.
    me1.source[12] = 127;  // eDPM A
    me1.bkgdTally[0][0] = 2;
    useCalc(2, 1);
    panelSet(*mgr, kPIDCalcLevel, calcDID(2, 2), 0);
    panelSet(*mgr, kPIDMETallyTrib, calcDID(2, 1), 0);
    field();
    for (int n : {127, 12}) EXPECT_TRUE(has(calc(2).getResult(), n)) << n;
    // 13 is the key source and belongs to A's key node, not to 127; 14 is on a keyer that is not
    // on air, and 129 is output B, which nothing here shows.
    for (int n : {13, 14, 129}) EXPECT_FALSE(has(calc(2).getResult(), n)) << n;
    const CTallyExtDpmContrib& e = *mgr->getExtDpmContrib();
    EXPECT_EQ(e.getListEntry(131, 0), 12) << "C's fill list";
    EXPECT_EQ(e.getListEntry(132, 0), 13) << "C's key list";
    EXPECT_EQ(e.getListCount(129), 0) << "nothing on B";
    const uint8_t* record = mgr->getExtDpmContrib()->record().bytes();
    // The flag bytes of A, B and C lie three apart, at 4, 7 and 10, with source bytes between
    // them.
    EXPECT_EQ(record[4], 0x11);
    EXPECT_EQ(record[7], 0x00);
    EXPECT_EQ(record[10], 0x11);
    // A source is recorded even when its keyer is on no output: 14 comes from bus 2.
    EXPECT_EQ(record[5], 14);
    EXPECT_TRUE(e.getOutputOnAir(0));
    EXPECT_FALSE(e.getOutputOnAir(1));
}

// ---- outputs ----

TEST_F(Tally, OutputOriginsRootsAndAuxSlots) {
    // Outputs 1 to 3: plain sources; 12 (group 2, k = 3): aux bus pair 5's
    // B side for suite 2; 9 (k = 0) the same pair's A side; 13: aux bus 3.
    host.outputSource[1] = uint16_t(outputNode(3, 0));  // a root of suite 1
    host.outputSource[2] = uint16_t(outputNode(0, 0));  // an M/E output, no root
    host.outputSource[3] = 5;
    for (int o : {9, 12}) {
        host.outputs[o].setOutputOrigin(CMappedOutput::kOutputAuxBusPair);
        // Pair 5 takes slots 10 and 11, side A at 2 * 5 and side B one above. A single aux bus 3
        // takes slot 6 in the same numbering.
        host.outputs[o].setOutputAuxBusPair(5);
        host.outputs[o].setOutputOriginSuite(1);
    }
    host.outputs[9].setOutputIsSideAOfPair(true);
    host.outputs[12].setOutputIsSideAOfPair(false);
    host.outputSource[12] = 9;
    host.videoKey[5] = true;
    host.outputs[13].setOutputOrigin(CMappedOutput::kOutputAuxBus);
    host.outputs[13].setOutputAuxBus(3);
    // Suite 2's on-air calculation on the aux slots: slot 11 is a root.
    panelSet(*mgr, kPIDCalcLevel, calcDID(6, 2), 5);
    // Slot 11 leads to output 12, whose node is 12 + 226 = 238, and from there to source 9.
    panelSet(*mgr, kPIDAuxTallyTrib, calcDID(6, 1), 11);
    field(2);  // the second field's walk sees the slot map of the first
    EXPECT_EQ(mgr->getAuxSlotOutputNode(1, 11), 12u + 226u);
    EXPECT_EQ(mgr->getAuxSlotOutputNode(1, 10), 9u + 226u);
    EXPECT_EQ(mgr->getAuxSlotOutputNode(0, 6), 13u + 226u);
    // Each group covers eight outputs, so output 1 is bit 0 of group 1. Source bytes begin at 4,
    // which puts output 3's source at byte 6.
    const uint8_t* group1 = mgr->getOutputGroup(0)->record().bytes();
    EXPECT_EQ(group1[2], 0x01) << "output 1 shows a root";
    EXPECT_EQ(group1[4], outputNode(3, 0));
    EXPECT_EQ(group1[6], 5);
    // Outputs 9 to 16 form the second group, so output 12 has k = 3 and its tally bit is 1 << 3 =
    // 0x08.
    const uint8_t* group2 = mgr->getOutputGroup(1)->record().bytes();
    EXPECT_EQ(group2[2], 0x20 | 0x08) << "output 12: the pair flag of k + 1 = 4 and its tally bit";
    EXPECT_TRUE(has(calc(6).getResult(), 9));
    EXPECT_TRUE(has(calc(6).getResult(), 12 + 226));
    // The published suite index is 1 for suite 2, as its calculation 6 publishes for that suite.
    EXPECT_NE(std::find(host.published.begin(), host.published.end(), OnAirCall{9, true, 1}), host.published.end());

    host.videoKey[5] = false;
    // The record pointer taken earlier is read again after this field, so it must still point at
    // the group's live record.
    field();
    EXPECT_EQ(group2[2], 0x08) << "no pair flag, the tally bit still";
}

// The external DPM's channel on an aux bus is on air while it shows a
// visible fill or key.
TEST_F(Tally, AuxBusOfAnExternalDpmChannelFollowsItsKeyers) {
    // Channel 2 is the external DPM's output C, the same index used for the keyer's output below.
    host.extDpmChannel[7] = 2;
    host.mes[5].keyerTally[1][2] = 2;
    field();
    EXPECT_TRUE(host.auxOnAir[0][7]);
    host.mes[5].keyerTally[1][2] = 0;
    field();
    EXPECT_FALSE(host.auxOnAir[0][7]);
}

// ---- relays ----

class TallyRelays : public Tally {
protected:
    // The reference rate is a global, so it is put back here, where it also happens if a test
    // stops early.
    ~TallyRelays() override { gReferenceRate.store(60); }
    bool relay(int n) const {
        // Each instance holds 24 relays: the first 16 in word 4 and the other 8 in word 5. Relay
        // 90 gives instance 3 and remainder 17, so bit 1 of word 5.
        const int i = (n - 1) / 24, r = (n - 1) % 24;
        return (hostIfWord(uint16_t(i), r < 16 ? 4 : 5) >> (r < 16 ? r : r - 16)) & 1u;
    }
    void event(int block, uint16_t id, const std::vector<uint8_t>& data, int target = -1) {
        // The identifier normally names the block itself; a different target lets a test address
        // the wrong block. The event goes straight to the block and not through the manager.
        CpiEventData e(id, blockDID(target < 0 ? block : target));
        // Empty data leaves the event without any, which is a case of its own: starting a test
        // that way picks relay index 0.
        if (!data.empty()) e.setData(data.data(), data.size());
        mgr->getRelayBlock(block)->enjoyEvent(&e);
    }
};

TEST_F(TallyRelays, BlocksDriveTheHostInterfaceWords) {
    FakeME& me4 = host.mes[3];
    me4.source[12] = 5;
    me4.bkgdTally[0][0] = 2;
    me4.source[0] = 90;
    me4.keyerTally[0][0] = 2;
    field();
    // Each relay follows the source of its own number by default, so source 5 sets bit 4, 0x10.
    // The whole word is compared to show that its other relays stay off.
    EXPECT_EQ(hostIfWord(0, 4), 0x0010) << "relay 5 only";
    EXPECT_TRUE(relay(90)) << "block 4: relay 90 from source 90";
    EXPECT_EQ(hostIfWord(3, 5) & 0xFF, 0x02);

    ASSERT_EQ(panelSet(*mgr, kPIDRelayNum, blockDID(0, 5), 0, 'u'), kIOCSuccess);
    field();
    EXPECT_FALSE(relay(5)) << "source 0 drives its relay off";
    panelSet(*mgr, kPIDRelayNum, blockDID(0, 5), 500, 'u');
    // The source number is limited to 146, so 500 is stored as 146.
    EXPECT_EQ(mgr->getRelayBlock(0)->relayParam(5).get(), 146);
    // Relay 6 is pointed at source 5, which is still on air, so a relay need not match its
    // source's number.
    panelSet(*mgr, kPIDRelayNum, blockDID(0, 6), 5, 'u');
    field();
    EXPECT_TRUE(relay(6));

    // Entry 1 is calculation 1, and only block 0 stops using it; relay 90 in the last block stays
    // on.
    panelSet(*mgr, kPIDCalculationContrib, blockDID(0, 1), 0, 'b');
    field();
    EXPECT_EQ(hostIfWord(0, 4), 0) << "no contributing calculation: all off";
    EXPECT_TRUE(relay(90));
    panelSet(*mgr, kPIDTallyCalcOn, calcDID(1), 0, 'b');
    field();
    EXPECT_FALSE(relay(90)) << "a calculation turned off does not contribute";
}

TEST_F(TallyRelays, TestBlinkEveryHalfSecond) {
    host.mes[3].source[12] = 4;
    host.mes[3].bkgdTally[0][0] = 2;  // relay 4 on from its tally
    // The second pass expects its full 25 fields, so no field count may be left over from the pass
    // at 60.
    for (uint32_t rate : {60u, 50u}) {
        gReferenceRate.store(rate);
        CFrameTallyRelayBlk& block = *mgr->getRelayBlock(0);
        // Event 2 starts a test on the relay index in its first byte, and event 3 ends it. Index 3
        // is relay 4, whose tally is on, so an off reading can come only from the test.
        event(0, 2, {3});
        ASSERT_EQ(block.getTestRelay(), 3);
        for (bool state : {true, false}) {
            int fields = 0;
            // The limit of 100 fields makes a blink that never toggles fail the test instead of
            // hanging it.
            while (block.getTestState() != state && fields < 100) {
                field();
                ++fields;
            }
            // Half a second is 30 fields at a rate of 60 and 25 at 50.
            EXPECT_EQ(fields, int(rate / 2)) << rate;
            // Read in the very field of the toggle, before another field lets the tally set the
            // relay again.
            EXPECT_EQ(relay(4), !state) << "the toggle sets the relay when the state falls";
        }
        field();
        EXPECT_TRUE(relay(4)) << "the tally drives it again";
        event(0, 3, {});
        field();
        EXPECT_EQ(block.getTestRelay(), -1);
        EXPECT_FALSE(block.getTestState());
    }
    CFrameTallyRelayBlk& block = *mgr->getRelayBlock(0);
    // A block has only 24 relays, so index 30 must not start a test.
    event(0, 2, {30});
    event(0, 2, {3}, 1);  // another block's identifier
    EXPECT_EQ(block.getTestRelay(), -1);
    event(0, 2, {});
    EXPECT_EQ(block.getTestRelay(), 0) << "no data: relay index 0";
}

// ---- saved state ----

class TallySaved : public Tally {
protected:
    CNVXmlNodeRef save(CFrameTallyMgr& from) {
        // The document is a shared singleton that each save starts afresh, so load the returned
        // node before saving again.
        CNVXmlDoc::instance().newDocument("NVData");
        CNVXmlNodeRef root = CNVXmlDoc::instance().getRoot();
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeNVSave;
        msg.mXmlElement = &root;
        EXPECT_EQ(from.processMsg(msg), kIOCSuccess);
        return root;
    }
    // The node reference is taken by value, so the pointer in the message stays valid for the
    // whole call.
    void load(CFrameTallyMgr& into, CNVXmlNodeRef root) {
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeNVLoad;
        msg.mXmlElement = &root;
        EXPECT_EQ(into.processMsg(msg), kIOCSuccess);
    }
};

TEST_F(TallySaved, RoundTripKeepsTypesStrategiesAndBlocks) {
    // Changes from the defaults are made before the save, so a loader that merely leaves its
    // defaults would be caught below.
    useCalc(2, 0);
    panelSet(*mgr, kPIDCalcLevel, calcDID(2, 1), 0);
    panelSet(*mgr, kPIDMELapTallyTrib, calcDID(2, 1), 0);
    panelSet(*mgr, kPIDRelayNum, blockDID(1, 2), 100, 'u');
    CNVXmlNodeRef root = save(*mgr);

    // The objects in their order, defaults left out.
    pugi::xml_node element = root.node().first_child();
    ASSERT_STREQ(element.name(), "TallyMgr");
    std::vector<std::string> children;
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling())
        children.push_back(std::string(c.name()) + c.attribute("ID").value());
    // Calculation IDs count from 1 and block IDs from 0, and the list fixes the order in which
    // they are written.
    EXPECT_EQ(children, (std::vector<std::string>{"TallyCalc1", "TallyCalc2", "TallyCalc3", "TallyCalc4", "TallyCalc5",
                                                  "TallyCalc6", "TallyRelayBlock0", "TallyRelayBlock1",
                                                  "TallyRelayBlock2", "TallyRelayBlock3"}));
    // child() returns the first element of that name, which is block 0. Block 1 would not be
    // empty, since its relay 2 was changed.
    EXPECT_TRUE(element.child("TallyRelayBlock").first_child().empty()) << "block 0 holds only defaults";

    // A separate host and manager, so nothing can survive from the saved one except through the
    // document.
    FakeHost other;
    std::unique_ptr<CFrameTallyMgr> loaded;
    {
        testsupport::StdoutCapture quiet;
        loaded.reset(new CFrameTallyMgr(CDeviceID(kDIDTallyCalc, 0, 0), CFrameID(), &other));
    }
    load(*loaded, root);
    // The strategy is derived from the type, so loading the type must also switch the strategy,
    // not only the stored number.
    EXPECT_EQ(loaded->getCalc(2)->getStrategy(), CFrameTallyCalc::kLookAhead) << "the loaded type's strategy";
    EXPECT_EQ(loaded->getCalc(1)->getStrategy(), CFrameTallyCalc::kOnAirPublish) << "suite 1's on-air keeps publishing";
    EXPECT_EQ(loaded->getRelayBlock(1)->relayParam(2).get(), 100);
    // Relay 3 was left out of the file and keeps its default, its own number across blocks: 24 + 3
    // = 27.
    EXPECT_EQ(loaded->getRelayBlock(1)->relayParam(3).get(), 27);
    other.mes[0].source[13] = 11;
    other.mes[0].bkgdLook[1][0] = 2;
    other.mes[3].source[12] = 8;
    other.mes[3].bkgdTally[0][0] = 2;
    loaded->fieldUpdate();
    EXPECT_TRUE(has(loaded->getCalc(2)->getResult(), 11)) << "computes look-ahead";
    // Guards the index below: an empty list would otherwise be read out of bounds.
    ASSERT_FALSE(other.published.empty());
    EXPECT_EQ(other.published[0], (OnAirCall{8, true, 0}));
}

TEST_F(TallySaved, MissingAndOutOfRangeRecordsKeepTheRanges) {
    CNVXmlNodeRef root = save(*mgr);
    pugi::xml_node calc3 = root.node().first_child().find_child_by_attribute("TallyCalc", "ID", "3");
    ASSERT_TRUE(calc3);
    // 999 lies above the first two ranges, while the third name belongs to a relay block and not
    // to a calculation. The load must still succeed with all three present.
    for (const char* name : {"CalcLevel_2", "METallyTrib_1", "RelayNum_1"}) {
        pugi::xml_node p = calc3.append_child("param");
        p.append_attribute("name") = name;
        p.append_attribute("datatype") = "Int16";
        p.text() = "999";
    }
    pugi::xml_node calc1 = root.node().first_child().find_child_by_attribute("TallyCalc", "ID", "1");
    ASSERT_TRUE(calc1);
    root.node().first_child().remove_child(calc1);
    // Switched off after the save, so finding it on again proves that the load reset it and that
    // the file did not supply the value.
    panelSet(*mgr, kPIDTallyCalcOn, calcDID(1), 0, 'b');
    gNVLoadMode = 1;  // an operator's file: a missing object returns to its defaults
    load(*mgr, root);
    // The load mode is a global and must be back at 0 for later tests. load() uses only EXPECT, so
    // a failure there still reaches this line.
    gNVLoadMode = 0;
    // Names in the file count from 1, so CalcLevel_2 is levelParam(1); the loaded 999 is limited
    // to 5, as a panel's set would be.
    EXPECT_EQ(calc(3).levelParam(1).get(), 5);
    EXPECT_EQ(calc(3).meTrib(0).get(), 5);
    EXPECT_TRUE(calc(1).isOn()) << "a missing record gives the on-air calculation's own defaults";
    // The defaults are specific to this calculation: entry 3 names M/E slot 3, which is how suite
    // 1 covers that slot.
    EXPECT_EQ(calc(1).meTrib(3).get(), 3);
}

TEST_F(Tally, MessagesOutsideTheTableAreRefused) {
    testsupport::StdoutCapture out;
    // One message is reused throughout, so fields not assigned again keep their values from the
    // step before.
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeGetParamValue;
    EXPECT_EQ(mgr->processMsg(msg), kIOCOpTypeNotSupported);
    EXPECT_NE(out.text().find("CFrameTallyMgr::processMsg() called with un-supported optype."), std::string::npos);
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = 3;
    EXPECT_EQ(mgr->processMsg(msg), kIOCOpTypeNotSupported) << "the serial port is not driven";
    // The channel table's take and give-up are kept for the tally stream.
    msg.mCustomAction = CSerialChannelHold::kActionTake;
    // The channel number travels in the second argument; after the give-up the holder reads -1,
    // meaning no channel.
    msg.mArg[1] = 4;
    EXPECT_EQ(mgr->processMsg(msg), kIOCSuccess);
    EXPECT_EQ(mgr->getSerialChannel().getChannel(), 4);
    msg.mCustomAction = CSerialChannelHold::kActionGiveUp;
    EXPECT_EQ(mgr->processMsg(msg), kIOCSuccess);
    EXPECT_EQ(mgr->getSerialChannel().getChannel(), -1);
    msg.mOpType = kIOCOpTypeGetParamObject;
    msg.mPID = kPIDCalcLevel;
    msg.mTargetDID = calcDID(4, 2);
    EXPECT_EQ(mgr->processMsg(msg), kIOCSuccess);
    // Pointer identity is checked: the caller gets the calculation's own parameter object, with
    // entry 2 of the identifier at index 1.
    EXPECT_EQ(msg.mResultParam, &calc(4).levelParam(1));
    msg.mOpType = kIOCOpTypeGetEventObject;
    msg.mTargetDID = blockDID(2);
    EXPECT_EQ(mgr->processMsg(msg), kIOCSuccess);
    // The cast compares addresses of the same base class, which may differ from the block's own
    // address when it has several bases.
    EXPECT_EQ(msg.mResultEvent, static_cast<CAppObj*>(mgr->getRelayBlock(2)));
}

}  // namespace
