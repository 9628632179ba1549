// Describes a file to the host, and settles who serves its video and who its audio.
#pragma once

#include "platform/abi/FileInfoRecord.h"
#include "platform/abi/FileRecords.h"
#include "platform/abi/ImportResult.h"

class Tovaline;

ImportResult GetInfo(Tovaline& instance, const FileAccessRecord& access, FileInfoRecord& info);
