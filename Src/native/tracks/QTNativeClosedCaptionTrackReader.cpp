/*
 * Hands out the closed captions of one track, one sample per call, after Initialize has loaded the
 * sample map. A scan's position lives in a heap cursor that the host carries between calls:
 * StartClosedCaptionScan makes it, GetNextClosedCaption moves it on and EndClosedCaptionScan frees
 * it. The open file belongs to the reader, so ending a scan closes it and a later read opens it
 * again.
 */
#include "Src/native/tracks/QTNativeClosedCaptionTrackReader.h"

#include "Src/native/CodecFamilies.h"

#include <algorithm>

namespace {

/// The index of the next sample.
using Cursor = uint64_t;

struct Range
{
    uint64_t offset;
    uint32_t size;
};

std::vector<Range> ListRanges(const QT::CaptionSample& sample)
{
    // The order matters: ReadSample joins the ranges in the buffer as they are listed.
    std::vector<Range> ranges{{sample.firstOffset, sample.firstSize}};
    if (sample.hasSecondRange) {
        ranges.push_back({sample.secondOffset, sample.secondSize});
    }
    return ranges;
}

} // namespace

ImportResult QTNativeClosedCaptionTrackReader::Initialize(const std::u16string& path,
                                                          const QT::IQTTrackRef& track)
{
    const FourCC format = track->GetCaptionFormat(0);
    if (!IsOneOf(format, "c608", "c708")) {
        return ImportResult::BadCodec;
    }
    mPath = path;
    mTimeScale = track->GetTimeScale();
    mDuration = std::max<int64_t>(track->GetDuration(), 0);
    mStandard = IsOneOf(format, "c608") ? CaptionStandard::CEA608 : CaptionStandard::CEA708;
    return KVL::Failed(track->GetCaptionSampleMap(path, mSamples, 0)) ? ImportResult::ReaderFailed
                                                                      : ImportResult::Ok;
}

ImportResult
QTNativeClosedCaptionTrackReader::StartClosedCaptionScan(CaptionScanRecord& record) const
{
    // Checked before the cursor is made, so this failure leaves nothing to free.
    if (mSamples.empty()) {
        return ImportResult::NoCaptions;
    }
    // Ownership passes to the record, and the cursor leaks unless the record's pointer comes back
    // through EndClosedCaptionScan.
    record.cursor = std::make_unique<Cursor>(0).release();
    record.timeScale = mTimeScale;
    record.timeUnit = 1;
    record.duration = mDuration;
    return ImportResult::Ok;
}

ImportResult QTNativeClosedCaptionTrackReader::GetNextClosedCaption(CaptionRecord& record)
{
    auto* cursor = static_cast<Cursor*>(record.cursor);
    if (!cursor || !record.data) {
        return ImportResult::OtherError;
    }
    // Gaps in the numbering are stepped over: with samples 0, 1 and 5, a cursor at 2 yields sample
    // 5 and moves to 6.
    const auto next = mSamples.lower_bound(*cursor);
    if (next == mSamples.end()) {
        return ImportResult::NoCaptions;
    }
    const auto& [index, sample] = *next;
    size_t size = 0;
    // A failed read returns before the cursor moves, so the next call tries the same sample again.
    if (const ImportResult read = ReadSample(sample, record.data, size); read != ImportResult::Ok) {
        return read;
    }
    // Sample 5 of a map ending at 20 reports 0.25. When the last index is 0 the division is
    // skipped and the field is left as it was.
    if (const uint64_t lastIndex = mSamples.rbegin()->first; lastIndex != 0) {
        record.progress = float(index) / float(lastIndex);
    }
    record.timeUnit = 1;
    record.timeScale = mTimeScale;
    record.time = sample.time;
    record.dataSize = size;
    record.standard = mStandard;
    *cursor = index + 1;
    return ImportResult::Ok;
}

ImportResult QTNativeClosedCaptionTrackReader::ReadSample(const QT::CaptionSample& sample,
                                                          uint8_t* buffer, size_t& size)
{
    uint64_t fileSize = 0;
    if (KVL::Failed(KVL::File::SizeOnDisk(mPath, fileSize))) {
        return ImportResult::OpenFailed;
    }
    const std::vector<Range> ranges = ListRanges(sample);
    // Comparing the size with what remains after the offset avoids a sum that could overflow. A
    // sample reaching past the end of the file is reported like the end of the captions.
    if (std::ranges::any_of(ranges, [&](const Range& range) {
            return range.offset > fileSize || range.size > fileSize - range.offset;
        })) {
        return ImportResult::NoCaptions;
    }
    if (!mFile.IsOpen() && KVL::Failed(mFile.Open(mPath))) {
        return ImportResult::OpenFailed;
    }
    for (const Range& range : ranges) {
        // What exceeds the caption buffer is dropped. The size must come in as 0, since it is also
        // where the next range is written.
        const size_t wanted = std::min<size_t>(range.size, kCaptionBufferSize - size);
        size_t bytesRead = 0;
        if (KVL::Failed(mFile.ReadAt(range.offset, buffer + size, wanted, bytesRead)) ||
            bytesRead < wanted) {
            return ImportResult::ReaderFailed;
        }
        size += wanted;
    }
    return ImportResult::Ok;
}

ImportResult QTNativeClosedCaptionTrackReader::EndClosedCaptionScan(CaptionScanEndRecord& record)
{
    // Takes the cursor back and deletes it on return; a null one is harmless. Clearing the
    // record's pointer keeps a repeated call from freeing it twice.
    const std::unique_ptr<Cursor> cursor(static_cast<Cursor*>(record.cursor));
    record.cursor = nullptr;
    mFile.Close();
    return ImportResult::Ok;
}
