// Hands the host the samples of a CEA-608 or CEA-708 track, one after the other.
#pragma once

#include "platform/abi/MediaRecords.h"
#include "platform/container/IQTTrack.h"
#include "platform/foundation/File.h"

/// For one scan at a time. The host keeps the scan's cursor in its records.
class QTNativeClosedCaptionTrackReader
{
public:
    ImportResult Initialize(const std::u16string& path, const QT::IQTTrackRef& track);

    ImportResult StartClosedCaptionScan(CaptionScanRecord& record) const;
    /// A sample is cut at kCaptionBufferSize. NoCaptions ends the scan, also where the file does.
    ImportResult GetNextClosedCaption(CaptionRecord& record);
    ImportResult EndClosedCaptionScan(CaptionScanEndRecord& record);

private:
    ImportResult ReadSample(const QT::CaptionSample& sample, uint8_t* buffer, size_t& size);

    std::u16string mPath;
    uint32_t mTimeScale = 0;
    int64_t mDuration = 0;
    CaptionStandard mStandard = CaptionStandard::Unknown;
    QT::CaptionSampleMap mSamples;
    KVL::File mFile;
};
