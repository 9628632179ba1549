// Tells the host which file types the importer opens and what its codecs are called.
#pragma once

#include "platform/abi/HostParams.h"
#include "platform/abi/ImportResult.h"
#include "platform/abi/ModuleRecords.h"

class Tovaline;

/// Only movies are on offer without the movie client.
ImportResult GetIndexedFileFormat(int32_t index, FileFormatRecord& record);

/// Gives the whole list at once; the host owns it.
ImportResult GetCodecSubtypeName(const HostParams& hostParams, CodecListRecord& record);

ImportResult QueryFileTypeSupport(const Tovaline& instance);
