/*
 * Stores the field's edges in a byte matrix and answers what feeds a node, directly or through
 * others. A field clears the graph, adds its edges and then walks it. Walks share mVisited, so two
 * must not run at once on the same graph.
 */
#include "devices/tally/TallyGraph.h"

#include <cstring>

using namespace tally;

void Result::clear() { std::memset(n, 0, sizeof n); }

void Result::orWith(const Result& other) {
    for (int i = 1; i < kNumNodes; ++i) n[i] |= other.n[i];
}

CTallyGraph::CTallyGraph() {
    std::memset(mEdges, 0, sizeof mEdges);
    std::memset(mVisited, 0, sizeof mVisited);
    std::memset(mRowUsed, 0, sizeof mRowUsed);
}

void CTallyGraph::clear() {
    // Past 4096 cells some are set but not listed, so only a full wipe removes them.
    if (mCellsOverflowed) {
        std::memset(mEdges, 0, sizeof mEdges);
    } else {
        for (int i = 0; i < mNumSetCells; ++i) mEdges[mSetCells[i]] = 0;
    }
    mNumSetCells = 0;
    mCellsOverflowed = false;
    for (int i = 0; i < mNumUsedRows; ++i) mRowUsed[mUsedRows[i]] = 0;
    mNumUsedRows = 0;
    std::memset(mVisited, 0, sizeof mVisited);
}

void CTallyGraph::addTallyEdge(uint32_t destination, uint32_t source) {
    if (destination == 0 || source == 0 || destination >= uint32_t(kNumNodes) || source >= uint32_t(kNumNodes))
        return;
    // Listing a row once keeps mUsedRows within its array however many edges arrive.
    if (!mRowUsed[destination]) {
        mRowUsed[destination] = 1;
        mUsedRows[mNumUsedRows++] = uint16_t(destination);
    }
    // Destination 97 with source 147 is cell 97 * 331 + 147 = 32254.
    const uint32_t cell = destination * kNumNodes + source;
    if (mEdges[cell]) return;
    mEdges[cell] = 1;
    if (mNumSetCells < kMaxListedCells)
        mSetCells[mNumSetCells++] = cell;
    else
        mCellsOverflowed = true;
}

bool CTallyGraph::hasEdge(uint32_t destination, uint32_t source) const {
    return destination < uint32_t(kNumNodes) && source < uint32_t(kNumNodes) &&
           mEdges[destination * kNumNodes + source] != 0;
}

void CTallyGraph::getReachableNodes(Result& result, uint32_t node) {
    result.clear();
    if (node == 0 || node >= uint32_t(kNumNodes)) return;
    // Each walk starts with no marks; those left by an earlier one would cut branches short.
    // Within a walk the marks also end loops in the graph.
    std::memset(mVisited, 0, sizeof mVisited);
    result.n[node] = 1;
    visit(result, node);
}

// At most 330 deep: a node is visited once.
void CTallyGraph::visit(Result& result, uint32_t node) {
    mVisited[node] = 1;
    if (!mRowUsed[node]) return;
    const uint8_t* row = mEdges + node * kNumNodes;
    for (uint32_t s = 1; s < uint32_t(kNumNodes); ++s) {
        if (!row[s] || mVisited[s]) continue;
        result.n[s] = 1;
        visit(result, s);
    }
}

// Unlike getReachableNodes, leaves the node itself unmarked.
void CTallyGraph::getDirectSource(Result& result, uint32_t node) const {
    result.clear();
    if (node == 0 || node >= uint32_t(kNumNodes) || !mRowUsed[node]) return;
    const uint8_t* row = mEdges + node * kNumNodes;
    for (int s = 1; s < kNumNodes; ++s)
        if (row[s]) {
            result.n[s] = 1;
            return;
        }
}
