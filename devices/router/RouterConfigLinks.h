// What router control asks of the system configuration and of the message
// delivery above it. The application installs its implementation when it
// builds router control.
#pragma once

#include <cstdint>
#include <string>

class CFrameMsg;

class CRouterConfigLinks {
public:
    virtual std::string getPrimaryAddress() = 0;
    virtual std::string getSecondaryAddress() = 0;
    // kPIDSourceInputType of a switcher source; 0 is router-fed, -1 none.
    virtual int16_t getInputType(uint32_t source) = 0;
    // The router destination that feeds a router-fed source; "" otherwise.
    virtual std::string getDestinationName(uint32_t source) = 0;
    virtual bool isOnAir(uint32_t source) = 0;
    virtual void setDestinationError(uint32_t source, bool error) = 0;
    // The destination error of the first router-fed source 1 to 96 fed by
    // the destination; nothing when none.
    virtual void setDestinationErrorByName(const std::string& destination, bool error) {
        if (const uint16_t source = findSourceByDestination(destination)) setDestinationError(source, error);
    }
    // The first router-fed source 1 to 96 fed by the destination; 0 none.
    virtual uint16_t findSourceByDestination(const std::string& destination) = 0;
    // The configuration's router-source-name entry of the source.
    virtual void setRouterSourceName(uint16_t source, const std::string& name) = 0;
    virtual bool isMultiSuitesOn() = 0;
    // kPIDRMemSourcePreview of a source, changed only when it differs.
    virtual void setRMemSourcePreview(uint32_t source, const std::string& text) = 0;
    // A stored file of the kind (5: router memories) that the file
    // operations should take up: the suite index and the register.
    virtual void notifyFileChanged(uint32_t kind, uint32_t suite, uint32_t number) = 0;
    // A message through the application's delivery; kIOCFail when none.
    virtual uint32_t deliver(CFrameMsg& msg) = 0;

protected:
    ~CRouterConfigLinks() = default;
};
