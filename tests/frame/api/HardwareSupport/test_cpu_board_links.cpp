// The CPU board reaches the frame's Ethernet set-up and console pages only
// through the links the frame installs: without them it makes neither.
#include <gtest/gtest.h>

#include <memory>

#include "frame/api/HardwareSupport/Chassis.h"
#include "frame/api/HardwareSupport/ControlProcessorBoard.h"
#include "frame/runtime/MenuTree.h"
#include "sim/FrameHardware.h"
#include "tests/support/TestSupport.h"

namespace {

// Checks when a CPU board uses the links to the frame: the constructor asks for the Ethernet,
// postInitialization() for the console pages, and the destructor gives the Ethernet back.
// CountingLinks counts these calls and creates nothing. The links are process-wide and must be
// installed before the board is made.
struct CountingLinks : CCpuBoardFrameLinks {
    int ethernets = 0;
    int deleted = 0;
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
    void deleteEthernet(CPharLapEthernet*) override { ++deleted; }
};

TEST(CpuBoardLinks, NothingWithoutLinksThenTheInstalledLinksOncePerBoard) {
    sim::FrameHardware hw;
    hw.install();
    testsupport::TempDrive drive;
    testsupport::StdoutCapture quiet;
    const CBoardTypeInfo* row = CVirtualBoard::findBoardType(0x30, 0);
    ASSERT_NE(row, nullptr);
    CControlProcessorBoard::installFrameLinks(nullptr);
    // Made while no links are installed, so its Ethernet has to be null.
    std::unique_ptr<CVirtualBoard> bare(row->mCreate({CCorvantaChassis::kVideoBusBase, 1}, row));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(static_cast<CControlProcessorBoard*>(bare.get())->getEthernet(), nullptr);

    CountingLinks links;
    CControlProcessorBoard::installFrameLinks(&links);
    {
        std::unique_ptr<CVirtualBoard> board(row->mCreate({CCorvantaChassis::kVideoBusBase, 1}, row));
        EXPECT_EQ(links.ethernets, 1);  // made in the constructor
        board->postInitialization();
        EXPECT_EQ(links.ethernets, 1);
        EXPECT_EQ(links.pages, 1);
        EXPECT_EQ(links.board, board.get());
        EXPECT_EQ(links.tree, &CMenuTree::instance());
    }
    // The hand-back is made even though createEthernet() returned null, so deleteEthernet() has to
    // accept null.
    EXPECT_EQ(links.deleted, 1);
    // The links object is a local, so its pointer is withdrawn before it goes out of scope.
    CControlProcessorBoard::installFrameLinks(nullptr);
    // A loader started by postInitialization() must end before the simulated hardware and the
    // drive are destroyed.
    EXPECT_TRUE(CControlProcessorBoard::stopImageStoreLoader(5000));
}

}  // namespace
