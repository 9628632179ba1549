// What the first frame of a DV movie tells about the whole of it.
#pragma once

#include "Src/native/dv/CDVFrame.h"
#include "platform/abi/FourCC.h"
#include "platform/abi/ImportResult.h"
#include "platform/abi/MetadataRecords.h"
#include "platform/mediatypes/PixelAspectRatio.h"

struct DVFrameInformation
{
    bool is24p = false;
    bool isAdvancedPulldown = false;
    uint32_t pulldownPhase = 0;
    bool has525Lines = false;
    bool isWide = false;
    std::optional<DVTimeCode> timeCode;
    std::optional<DVTime> recordingTime;
    std::optional<DVDate> recordingDate;
};

/// `pulldownItem` is the movie's '24dv' item, if any, which overrules the frame.
DVFrameInformation AnalyzeDVFrame(const CDVFrame& frame, std::span<const uint8_t> pulldownItem);

bool IsDV24p(const std::optional<DVFrameInformation>& information);

/// The host's number for the cadence and phase; 0 for none.
int32_t GetDVPulldownCode(const std::optional<DVFrameInformation>& information);

/// The ratio of a standard raster of 480 or 576 lines, wide or not; none for other heights.
std::optional<zelmediatypes::PixelAspectRatio> GetStandardPixelAspect(int32_t lines, bool isWide);

/// The ratio that DV's raster gives its pixels, whatever the movie states: DVCPRO HD's by its
/// codec, standard definition's by the first frame's system and display mode. None for other
/// codecs, or standard definition of another height without that frame's information.
std::optional<zelmediatypes::PixelAspectRatio>
GetDVPixelAspect(FourCC codec, const std::optional<DVFrameInformation>& information,
                 int32_t height);

/// The recording date and time of the first frame, for the host; Unsupported without them.
ImportResult GetDVRecordingTime(const std::optional<DVFrameInformation>& information,
                                DVInfoRecord& record);
