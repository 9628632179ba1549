// The importer's front door: finds or makes the file's instance, calls the selector's handler, and
// keeps exceptions from reaching the host.
#pragma once

#include "Src/frontend/SelectorTable.h"
#include "platform/foundation/Module.h"

#include <memory>

ImportResult DispatchSelector(const KVL::Module* module, Selector selector, HostParams* hostParams,
                              void* param1, void* param2);

/// Serves a call as `row` says. Memory that runs out answers OutOfMemory. Any other exception from
/// the handler raises an alert, the first time only, and answers Unsupported; it is thrown on only
/// when the alert asks for that.
ImportResult DispatchRow(const SelectorRow& row, SelectorCall call);

/// Null when construction fails; throws std::bad_alloc where memory runs out.
std::unique_ptr<Tovaline> CreateImportModule(HostParams* hostParams);
