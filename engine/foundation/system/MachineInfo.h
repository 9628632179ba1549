// Facts about the machine and its user. Each text is found once and then kept.
#pragma once

#include "engine/foundation/text/CUlString.h"

// These three give "(Unknown)" when the system does not tell.
CUlString GetMachineName();
CUlString GetDomainName();
CUlString GetUserName();

/// The bus identifier of the primary display adapter, or "Display not detectable".
CUlString GetDisplayText();
/// The driver of that adapter with its version, or "Driver not detectable".
CUlString GetDriverText(const CUlString& displayId);

/// All physical memory, or what this process holds plus what it could still get, in MiB.
uint64_t GetMemoryMB(bool available);
/// The physical memory that this process holds.
uint64_t GetProcessWorkingSetBytes();

// What the two display texts are made from, given a folder laid out like /sys/bus/pci/devices.
CUlString FindPrimaryDisplay(const std::string& devicesFolder);
CUlString FindDisplayDriver(const std::string& devicesFolder, const CUlString& displayId);
