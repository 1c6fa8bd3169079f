#include "devices/serial/SerialPort.h"

int32_t CSerialPort::attach(CSerialPortClient* client, CSerialPortSettings* settings) {
    mClient = client;
    mSettings = settings;
    applySettings();
    const int32_t result = open();
    if (mSettings) mSettings->attachClient(this);
    return result;
}

void CSerialPort::detach() {
    if (mSettings) mSettings->detachClient();
    mSettings = nullptr;
    mClient = nullptr;
    close();
}

void CSerialPort::applySettings() {
    if (!mSettings) return;
    close();
    setRecvTimeout(mSettings->getRecvTimeout());
    setSendTimeout(mSettings->getSendTimeout());
    ioctl(8, mSettings->getTxRxCtrlMode());
    ioctl(9, static_cast<int16_t>(mSettings->getBaudrate()));
    ioctl(12, static_cast<int16_t>(mSettings->getParity()));
    ioctl(11, static_cast<int16_t>(mSettings->getStopbits()));
    ioctl(10, static_cast<int16_t>(mSettings->getDatabits()));
    ioctl(6, mSettings->getSwFlowControl() ? 1 : 0);
    ioctl(7, mSettings->getDuplexMode());
    ioctl(0, mSettings->getLoopback() ? 1 : 0);
}

void CSerialPort::settingsChanged() {
    bool reopen = true;
    if (mClient) mClient->portIsShuttingDownForParamUpdate(&reopen);
    applySettings();
    if (reopen) {
        open();
        if (mClient) mClient->portRestartedAfterParamUpdate();
    }
}
