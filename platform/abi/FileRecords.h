// Records of the selectors that open a file and that copy, move, trim and list its files.
#pragma once

#include "platform/abi/HostTypes.h"

// Packing matters here: path starts at 12, where natural alignment would move it to 16 and make
// the record 24 bytes long.
struct [[gnu::packed]] FileAccessRecord
{
    uint8_t reserved0[8];
    FourCC fileType;
    const char16_t* path;
};
SV_PIN_OFFSET(FileAccessRecord, fileType, 8);
SV_PIN_OFFSET(FileAccessRecord, path, 12);
static_assert(sizeof(FileAccessRecord) == 20);

// The first 20 bytes are laid out like FileAccessRecord.
struct [[gnu::packed]] OpenRecord
{
    uint8_t reserved0[8];
    FourCC fileType;
    const char16_t* path;
    uint8_t reserved20[16];
    // Not at the start as in the records below: 20 bytes of leading fields and 16 reserved ones
    // put it at 36.
    void* privateData;
    uint8_t reserved44[8];
    uint32_t decoderPoolId; ///< First key of the host's frame cache.
};
SV_PIN_OFFSET(OpenRecord, fileType, 8);
SV_PIN_OFFSET(OpenRecord, path, 12);
SV_PIN_OFFSET(OpenRecord, privateData, 36);
SV_PIN_OFFSET(OpenRecord, decoderPoolId, 52);

// Starts with the private data, as InstanceRecord does, so that slot is found at offset 0.
struct [[gnu::packed]] FileSetRecord
{
    void* privateData;
    uint8_t reserved8[8];
    const char16_t* sourcePath;
    const char16_t* destinationPath;
    uint8_t move; ///< Copies when 0.
};
SV_PIN_OFFSET(FileSetRecord, sourcePath, 16);
SV_PIN_OFFSET(FileSetRecord, destinationPath, 24);
SV_PIN_OFFSET(FileSetRecord, move, 32);

struct [[gnu::packed]] TrimRecord
{
    void* privateData;
    uint8_t reserved8[8];
    uint32_t startFrame;
    uint32_t frameCount;
    // Fills 24 to 32; changing its size would shift the path and both rate fields.
    uint8_t reserved24[8];
    const char16_t* destinationPath;
    uint32_t timeScale;
    uint32_t sampleDuration;
};
SV_PIN_OFFSET(TrimRecord, startFrame, 16);
SV_PIN_OFFSET(TrimRecord, frameCount, 20);
SV_PIN_OFFSET(TrimRecord, destinationPath, 32);
SV_PIN_OFFSET(TrimRecord, timeScale, 40);
SV_PIN_OFFSET(TrimRecord, sampleDuration, 44);

struct [[gnu::packed]] InputFileListRecord
{
    void* privateData;
    uint8_t reserved8[8];
    // Held by value, not by pointer: its 16 bytes run from 16 to 32, where count follows.
    HostString moviePath;
    int32_t count; ///< The room in `paths`; 0 asks for the number needed.
    // Points to an array of HostString whose elements are packed too, 16 bytes apart.
    HostString* paths;
};
SV_PIN_OFFSET(InputFileListRecord, moviePath, 16);
SV_PIN_OFFSET(InputFileListRecord, count, 32);
SV_PIN_OFFSET(InputFileListRecord, paths, 36);
