#include "nv/TEImageCalc.h"

#include <new>

bool CTEImageCalc::sFailCreate = false;

namespace {

CTEImageCalc* sCalc = nullptr;

}  // namespace

CTEImageCalc* CTEImageCalc::getInstance() {
    if (!sCalc && !sFailCreate) sCalc = new (std::nothrow) CTEImageCalc();
    return sCalc;
}

void CTEImageCalc::resetInstance() {
    delete sCalc;
    sCalc = nullptr;
}
