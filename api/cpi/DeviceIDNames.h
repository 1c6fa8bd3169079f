// Names of device identifier fields, for object names, kernel-object names,
// traces and menu texts ("PGM", "ME2 Keyer", "EDPM Wipe").
//
// Bad input never stops the caller: a function given a kind it does not
// name writes one console line and answers ""; a field value outside its
// table writes one console line and answers "XXX". Values are compared
// unsigned, so a negative value is bad.
#pragma once

#include <cstdint>
#include <string>

#include "api/cpi/DeviceID.h"

// The name of one field of an identifier.
// The M/E of the 50 kinds that have one (bits 0-3, 4-7 or 8-11 by kind).
std::string meName(const CDeviceID& id);
// The suite of the 14 kinds that have a suite field, and of kDIDProtocol
// identifiers of protocol type 2 (the instance, 0 or 1, is the suite).
std::string suiteName(const CDeviceID& id);
// kDIDGPIInput: its input, bits 0-3.
std::string gpiInputName(const CDeviceID& id);
// kDIDEMemLevels: its level identifier, bits 4-11.
std::string levelName(const CDeviceID& id);

// The text of a bare field value.
std::string meIdName(int32_t me);
std::string suiteIdName(int32_t suite);
std::string keyerName(int32_t keyer);
std::string gpiInputIdName(int32_t input);
std::string levelIdName(int32_t level);
std::string sublevelTypeName(int32_t type);
std::string crossbarTypeName(int32_t type);
