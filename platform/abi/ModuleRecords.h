// Records of the selectors that concern the importer as a whole rather than one file.
#pragma once

#include "platform/abi/HostTypes.h"

/// What the importer can do; each capability is 1 or 0.
struct [[gnu::packed]] ImporterInfoRecord
{
    uint8_t reserved0[8];
    uint32_t canOpen;
    uint8_t reserved12[36];
    uint64_t canTrim;
    uint32_t canManageFileSets;
    uint8_t reserved60[8];
    uint32_t canAnalyze;
    uint32_t canReadTimeInfo;
    uint8_t reserved76[24];
    uint32_t canReadAsynchronously;
    uint32_t canListInputFiles;
    char fileInfoVersion[kGuidTextSize]; ///< Changes when stored descriptions go stale.
};
SV_PIN_OFFSET(ImporterInfoRecord, canOpen, 8);
SV_PIN_OFFSET(ImporterInfoRecord, canTrim, 48);
SV_PIN_OFFSET(ImporterInfoRecord, canManageFileSets, 56);
SV_PIN_OFFSET(ImporterInfoRecord, canAnalyze, 68);
SV_PIN_OFFSET(ImporterInfoRecord, canReadTimeInfo, 72);
SV_PIN_OFFSET(ImporterInfoRecord, canReadAsynchronously, 100);
SV_PIN_OFFSET(ImporterInfoRecord, canListInputFiles, 104);
SV_PIN_OFFSET(ImporterInfoRecord, fileInfoVersion, 108);

constexpr uint32_t kFormatFlagsMovie = 0xE618;
constexpr uint32_t kFormatFlagsStill = 0xE010;
constexpr uint32_t kFormatFlagsSound = 0xE004;

struct [[gnu::packed]] FileFormatRecord
{
    FourCC fileType;
    uint32_t flags;
    uint8_t reserved8[4];
    char name[256];
    char shortName[32];
    char extensions[256]; ///< Each ends with a NUL, the list with one more.
    uint32_t furtherTypeCount;
    FourCC furtherType;
};
SV_PIN_OFFSET(FileFormatRecord, flags, 4);
SV_PIN_OFFSET(FileFormatRecord, name, 12);
SV_PIN_OFFSET(FileFormatRecord, shortName, 268);
SV_PIN_OFFSET(FileFormatRecord, extensions, 300);
SV_PIN_OFFSET(FileFormatRecord, furtherTypeCount, 556);
SV_PIN_OFFSET(FileFormatRecord, furtherType, 560);

struct [[gnu::packed]] CodecSubtypeEntry
{
    FourCC codec;
    char16_t name[256];
};
SV_PIN_OFFSET(CodecSubtypeEntry, name, 4);
static_assert(sizeof(CodecSubtypeEntry) == 516);

struct [[gnu::packed]] CodecListRecord
{
    CodecSubtypeEntry* entries; ///< From NewPointer, whose size gives the count; the host owns it.
};

struct [[gnu::packed]] ContentStateRecord
{
    const char16_t* path;
    char hash[kGuidTextSize];
};
SV_PIN_OFFSET(ContentStateRecord, hash, 8);
