// The tally graph: which tally node feeds which, rebuilt every field by the
// contributions and walked by the calculations. A flat matrix of bytes (row
// the destination node, column the source node) so that the clear and the
// edge tests are plain memory operations. A field sets a few hundred of the
// 109561 cells: the cells set since the last clear are listed, so the clear
// zeroes only those (all, once the list is full), and so are the rows they
// are in, so that a walk skips a row without an edge.
#pragma once

#include <cstdint>

namespace tally {

// The node space, 0 to 330; 0 is none.
constexpr int kNumNodes = 331;
constexpr int kNumSources = 146;  // nodes 1 to 146 are also source numbers
constexpr uint32_t kMEOutputBase = 97;  // six per M/E: A, B, C, D, preview A, preview 2
constexpr uint32_t kMEOutputsPerME = 6;
constexpr uint32_t kExtDpmOutputBase = 127;  // A, A key, ... D, D key
constexpr uint32_t kMEBusBase = 147;  // sixteen per M/E
constexpr uint32_t kMEBusesPerME = 16;
constexpr uint32_t kMappedOutputBase = 226;  // mapped output o is node o + 226
constexpr uint32_t kLookAheadBase = 287;  // ten per M/E, four used
constexpr uint32_t kLookAheadPerME = 10;
constexpr int kNumMEs = 5;
constexpr int kNumAuxSlots = 92;  // 2 x aux bus + side (0 A, 1 B)

inline bool isMEOutputNode(uint32_t node) { return node >= kMEOutputBase && node < kExtDpmOutputBase; }

// A result: one byte per node, 1 for a tallied node.
struct Result {
    uint8_t n[kNumNodes] = {};
    void clear();
    // n[i] |= other.n[i] for 1 to 330.
    void orWith(const Result& other);
};

}  // namespace tally

class CTallyGraph {
public:
    CTallyGraph();
    void clear();
    // Out-of-range nodes and node 0 enter nothing.
    void addTallyEdge(uint32_t destination, uint32_t source);
    bool hasEdge(uint32_t destination, uint32_t source) const;
    // The node itself and every node reached from it, depth first; node 0
    // marks nothing.
    void getReachableNodes(tally::Result& result, uint32_t node);
    // Only the lowest-numbered node that feeds the node.
    void getDirectSource(tally::Result& result, uint32_t node) const;

private:
    void visit(tally::Result& result, uint32_t node);

    uint8_t mEdges[tally::kNumNodes * tally::kNumNodes];
    uint8_t mVisited[tally::kNumNodes];
    // mRowUsed[d]: row d may hold an edge; mUsedRows the first mNumUsedRows
    // such rows, each once.
    uint8_t mRowUsed[tally::kNumNodes];
    uint16_t mUsedRows[tally::kNumNodes];
    int mNumUsedRows = 0;
    // The cells set since the clear, each once, unless mCellsOverflowed.
    static constexpr int kMaxListedCells = 4096;
    uint32_t mSetCells[kMaxListedCells];
    int mNumSetCells = 0;
    bool mCellsOverflowed = false;
};
