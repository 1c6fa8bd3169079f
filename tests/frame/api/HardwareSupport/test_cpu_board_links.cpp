// The CPU board reaches the frame's Ethernet set-up and console pages only
// through the links the frame installs: without them it makes neither.
#include <gtest/gtest.h>

#include "frame/api/HardwareSupport/ControlProcessorBoard.h"
#include "frame/runtime/MenuTree.h"

namespace {

struct CountingLinks : CCpuBoardFrameLinks {
    int ethernets = 0;
    int pages = 0;
    CControlProcessorBoard* board = nullptr;
    CMenuTree* tree = nullptr;
    CPharLapEthernet* createEthernet() override {
        ++ethernets;
        return nullptr;
    }
    void addConsolePages(CControlProcessorBoard& b, CMenuTree& t) override {
        ++pages;
        board = &b;
        tree = &t;
    }
};

TEST(CpuBoardLinks, NothingWithoutLinksThenTheInstalledLinksOnceAtStart) {
    CControlProcessorBoard::installFrameLinks(nullptr);
    CControlProcessorBoard& board = CControlProcessorBoard::instance();
    EXPECT_EQ(board.getEthernet(), nullptr);

    CountingLinks links;
    CControlProcessorBoard::installFrameLinks(&links);
    CMenuTree& tree = CMenuTree::instance();
    board.start(tree);
    board.start(tree);  // once per program
    EXPECT_EQ(links.ethernets, 1);
    EXPECT_EQ(links.pages, 1);
    EXPECT_EQ(links.board, &board);
    EXPECT_EQ(links.tree, &tree);
    CControlProcessorBoard::installFrameLinks(nullptr);
}

}  // namespace
