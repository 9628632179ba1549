// The selectors that start and stop the module and that let go of a file, and what the module
// keeps between its start and its stop.
#pragma once

#include "platform/abi/HostParams.h"
#include "platform/abi/ImportResult.h"
#include "platform/abi/ModuleRecords.h"
#include "platform/abi/Suites.h"
#include "platform/client/LobrinClient.h"

class Tovaline;

/// The host sends these two while no file is in use.
ImportResult InitImporter(ImporterInfoRecord* info, HostParams* hostParams);
ImportResult ShutdownImporter();

/// Lets go of the file's handles without closing it; the next open takes them again.
ImportResult QuietFile(Tovaline& instance);
ImportResult CloseFile(Tovaline& instance);

/// Empty before the start and after the stop.
const KVL::InterfaceRef<LobrinClient::ILobrinClient>& GetClient();
bool IsClientAvailable();

/// The suite as it was acquired at the start; null when the host has no media cache.
const MediaAcceleratorSuite* GetMediaAcceleratorSuite();
