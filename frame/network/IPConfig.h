// The stored IP settings of the frame's networks, the accessor the rest of
// the system uses, and the set-up of the frame's Ethernet interface "ether0".
#pragma once

#include <cstdint>
#include <string>

class CNVConfigurationStorage;

// A dotted quad of four decimal numbers 0 to 255 and nothing else, in
// network order.
bool parseDottedQuad(const char* text, uint32_t* networkOrder);

// The factory-default address texts of interface 0 (frame), 1 (image store)
// and 2 (gigabit), as boot switch S2 and the EEPROM initialisation use them;
// null for any other interface.
enum class DefaultAddress { IP, Mask, Gateway };
const char* factoryDefaultAddress(unsigned interfaceNumber, DefaultAddress which);

// The store of one network: a stateless view of its EEPROM items. Failures
// are printed; a failed retrieve leaves the output alone (MAC: zeros).
class CIPConfigStore {
public:
    virtual ~CIPConfigStore() = default;
    virtual void saveIPAddress(uint32_t value);
    virtual void saveGateway(uint32_t value);
    virtual void saveSubnetMask(uint32_t value);
    virtual void saveMACAddress(const uint8_t mac[6]);
    virtual void retrieveIPAddress(uint32_t* value);
    virtual void retrieveGateway(uint32_t* value);
    virtual void retrieveSubnetMask(uint32_t* value);
    virtual void retrieveMACAddress(uint8_t mac[6]);
    virtual const char* interfaceName() const = 0;
    virtual uint32_t interfaceId() const = 0;
    // The program's NV configuration storage (null when it could not be made).
    virtual CNVConfigurationStorage* storage() const = 0;
};

class CMainControllerIPStore : public CIPConfigStore {
public:
    const char* interfaceName() const override { return "Main Controller"; }
    uint32_t interfaceId() const override { return 0; }
    CNVConfigurationStorage* storage() const override;
};

class CGigabitIPStore : public CIPConfigStore {
public:
    const char* interfaceName() const override { return "Gigabit"; }
    uint32_t interfaceId() const override { return 1; }
    CNVConfigurationStorage* storage() const override;
};

class CImageStoreIPStore : public CIPConfigStore {
public:
    const char* interfaceName() const override { return "Image Store"; }
    uint32_t interfaceId() const override { return 2; }
    CNVConfigurationStorage* storage() const override;
};

// The accessor of network 0 (main controller) or 1 (image store); any other
// number makes an invalid accessor whose operations do nothing.
class CIPConfig {
public:
    explicit CIPConfig(uint16_t interfaceNumber);
    void saveIPAddress(uint32_t value);
    void saveGateway(uint32_t value);
    void saveSubnetMask(uint32_t value);
    void getIPAddress(uint32_t* value);
    void getGateway(uint32_t* value);
    void getSubnetMask(uint32_t* value);
    void getMACAddress(uint8_t mac[6]);
    bool isValid() const { return mValid != 0; }

private:
    CIPConfigStore* store();
    uint16_t mInterface;
    uint8_t mValid;
};

class CEthernetInterface {
public:
    CEthernetInterface(uint16_t interfaceNumber, const std::string& name);
    virtual ~CEthernetInterface() = default;
    virtual bool configureInterface() { return false; }

    const uint8_t* getMACAddress() const { return mMACAddress; }
    void setMACAddress(const uint8_t mac[6]);
    uint32_t getIPAddress() const { return mIPAddress; }
    void setIPAddress(uint32_t v) { mIPAddress = v; }
    uint32_t getSubnetMask() const { return mSubnetMask; }
    void setSubnetMask(uint32_t v) { mSubnetMask = v; }
    uint32_t getGateway() const { return mGateway; }
    void setGateway(uint32_t v) { mGateway = v; }
    uint16_t getInterfaceNumber() const { return mInterfaceNumber; }
    void setInterfaceNumber(uint16_t v) { mInterfaceNumber = v; }
    const std::string& getName() const { return mName; }
    void setName(const std::string& v) { mName = v; }

protected:
    uint8_t mMACAddress[6] = {};
    uint32_t mIPAddress = 0;
    uint32_t mSubnetMask = 0;
    uint32_t mGateway = 0;
    uint16_t mInterfaceNumber;
    std::string mName;
};

// "ether0" of the platform's network stack, set up from the stored settings
// of its network (or the factory defaults when boot switch S2 asks).
class CPharLapEthernet : public CEthernetInterface {
public:
    CPharLapEthernet(uint16_t interfaceNumber, const std::string& name);
    // The last one destroyed stops the sockets layer it started.
    ~CPharLapEthernet() override;
    bool configureInterface() override;
    // Starts the sockets layer once for all users.
    bool startNetworkServices();

    // Sockets-layer users among all objects.
    static uint16_t users() { return sUsers; }
    // The update program prints the settled addresses before "ether0" is
    // configured; main does not.
    static bool sShowAddresses;

private:
    void* mDevice = nullptr;
    bool mStartedServices = false;
    static uint16_t sUsers;
};
