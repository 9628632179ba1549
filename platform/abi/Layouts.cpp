// Has the compiler check every record's offsets, whether or not anything uses the record.
#include "platform/abi/FileInfoRecord.h"
#include "platform/abi/FileRecords.h"
#include "platform/abi/HostParams.h"
#include "platform/abi/MediaRecords.h"
#include "platform/abi/MetadataRecords.h"
#include "platform/abi/ModuleRecords.h"
#include "platform/abi/Suites.h"
