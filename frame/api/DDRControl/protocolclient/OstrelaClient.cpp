#include "frame/api/DDRControl/protocolclient/OstrelaClient.h"

COstrelaClient::COstrelaClient(uint32_t, uint32_t, uint32_t, uint32_t) {}
