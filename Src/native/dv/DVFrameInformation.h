// What the first frame of a DV movie tells about the whole of it.
#pragma once

#include "Src/native/dv/CDVFrame.h"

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
