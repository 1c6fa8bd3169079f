/*
 * Borrows a window's words from the installed board port, gives the handle back on close, and
 * stores converted matte colours through the bounds-checked write().
 */
#include "hal/ImageWindow.h"

#include "frame/api/vorstBoards/MatteLimit.h"
#include "hal/MeRegisterBlock.h"

void CImageWindow::open(int service, uint16_t key)
{
    // Gives back a window that is still open, whose handle would be lost when mHandle is
    // overwritten.
    close();
    IMeBoardPort* port = CMeRegisterBlock::getBoardPort();
    if (!port) return;
    uint16_t* words = nullptr;
    uint16_t count = 0;
    mHandle = port->openWindow(service, key, words, count);
    mWords = mHandle ? words : nullptr;
    mCount = mWords ? count : 0;
}

void CImageWindow::close()
{
    if (mHandle) {
        if (IMeBoardPort* port = CMeRegisterBlock::getBoardPort()) port->closeWindow(mHandle);
    }
    mHandle = nullptr;
    mWords = nullptr;
    mCount = 0;
}

bool CImageWindow::writeColour(uint32_t luma, uint32_t first, uint32_t second, const CMatteConverter* colour) const
{
    uint16_t v[3] = {0, 0, 0};
    // Converting before the first store means a refused colour cannot leave the three words half
    // changed.
    if (colour && !colour->convert(&v[0], &v[1], &v[2], 0.0f, 0.0f)) return true;
    write(luma, v[0]);
    write(first, v[1]);
    write(second, v[2]);
    return colour != nullptr;
}
