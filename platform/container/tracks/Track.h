// The parser's track. Its operations are spread over files by topic: Track.cpp for time and
// samples, TrackVideo.cpp, TrackSound.cpp and TrackTimedData.cpp.
#pragma once

#include "platform/container/IQTTrack.h"
#include "platform/container/tracks/Samples.h"
#include "platform/container/tracks/Timeline.h"

#include <memory>

namespace QT {

// A read-only view of one track in a shared parsed movie. Queries that take a description index
// count from 0 and look it up in the track's own data, while queries about time and samples mostly
// go through the timeline that was made at construction.
class Track final : public IQTTrack
{
public:
    Track(std::shared_ptr<const MovieData> movie, uint32_t index);

    uint32_t GetMediaType() const override { return mData.mediaType; }
    bool IsEnabled() const override { return mData.isEnabled; }

    bool HasLocalData() const override;
    // False as well when the track's descriptions lead to different files, or when the index is
    // past the last one.
    bool IsExternalDataReadable(uint32_t description) const override;
    // This is the index the track was constructed with, whatever its descriptions refer to.
    uint32_t GetDataReferenceIndex() const override { return mIndex; }

    uint32_t GetTimeScale() const override { return mData.timeScale; }
    int64_t GetDuration() const override { return static_cast<int64_t>(mTimeline.duration); }
    // Held at the largest 32-bit value when the media is longer, unlike GetDuration, which hands
    // on 64 bits.
    uint32_t GetMediaDuration() const override;
    uint64_t GetHeaderDuration() const override;
    // Tests the full 64-bit offset, not the saturated one that GetMediaStartTime returns.
    bool HasMediaStartOffset() const override { return mTimeline.startOffset != 0; }
    uint32_t GetMediaStartTime() const override;
    uint64_t GetFirstShownTime() const override;
    uint64_t GetShownPicturesLength() const override;
    bool DeclaresRoll() const override { return mData.declaresRoll; }
    bool IsEditListSupported(uint32_t mostEdits) const override;

    uint32_t GetSampleCount() const override;
    uint32_t GetSampleDescriptionCount() const override;
    bool IsDescriptionSupported(uint32_t description) const override;
    bool IsReadableInOrder() const override;
    bool HasNonSyncSamples() const override { return mData.tables.HasNonSyncSamples(); }
    // With `asShown` and without `inDecodeOrder` the entries follow composition time from the
    // first shown instant; otherwise they follow decode time. More than one edit is refused only
    // for `asShown`.
    Status GetSampleTable(bool asShown, bool inDecodeOrder, SampleTable& entries) const override;
    // Picks entries `first` to `last`, both included, from the table in the order that
    // GetSampleTable gives without `inDecodeOrder`. The whole table is built for each call, so
    // asking entry by entry is costly.
    Status GetSampleTableRange(uint32_t first, uint32_t last, bool asShown,
                               SampleTable& entries) const override;
    // Locates the first sample that the timeline keeps, in decode order, which need not be the
    // first one shown.
    Status GetFirstSampleLocation(uint64_t& offset, uint32_t& size) const override;

    Status GetMPEGFrameTable(MPEGFrameTable& table) const override;
    bool NeedsMPEGStructureCheck() const override;
    bool PassesMPEGStructureCheck() const override;
    // Empty when nothing is wrong. A sample table that cannot be read is reported as a problem
    // too.
    std::string GetMPEGStructureProblem() const override;

    uint32_t GetCodecType(uint32_t description) const override;
    std::u16string GetCodecName(uint32_t description) const override;
    int32_t GetWidth(uint32_t description) const override;
    int32_t GetHeight(uint32_t description) const override;
    int16_t GetDepth(uint32_t description) const override;
    DisplayRect GetDisplayRect() const override;
    Status GetTrackDimensions(float& width, float& height) const override;
    // A `horizontal` of 0 means that no aspect could be read, so test it before using the ratio.
    void GetPixelAspect(uint32_t description, uint32_t& horizontal,
                        uint32_t& vertical) const override;
    Status GetFieldInfo(uint32_t description, uint8_t& count, uint8_t& detail) const override;
    Status GetQuality(uint32_t description, uint32_t& temporal, uint32_t& spatial) const override;
    Status GetExtensionAtom(uint32_t description, uint32_t type,
                            TV::BinaryData& payload) const override;
    Status GetDescriptionExtensionData(uint32_t description, TV::BinaryData& atoms) const override;
    // Judges the track and movie matrices together: two half turns cancel out and count as
    // identity.
    bool HasIdentityMatrix() const override { return GetMatrixKind() == MatrixKind::Identity; }
    MatrixKind GetMatrixKind() const override;

    uint32_t GetSampleRate(uint32_t description) const override;
    int16_t GetChannelCount(uint32_t description) const override;
    int16_t GetBitsPerSample(uint32_t description) const override;
    int16_t GetStoredBitsPerSample(uint32_t description) const override;
    uint32_t GetAudioFormat(uint32_t description) const override;
    uint32_t GetAudioCompressorType(uint32_t description) const override;
    bool IsUncompressedAudio(uint32_t description) const override;
    // False means that no layout atom was found, and then neither output is written.
    bool GetChannelLayout(uint32_t description, std::vector<int32_t>& channels,
                          bool& isUnlabelled) const override;
    // The key is either the file offset or the first frame counted from the start of the kept
    // sound.
    Status GetChunkMap(uint32_t description, bool keyedByOffset, ChunkMap& chunks) const override;

    uint32_t GetCaptionFormat(uint32_t description) const override;
    Status GetCaptionSampleMap(const std::u16string& path, CaptionSampleMap& samples,
                               uint32_t description) const override;
    Status GetTimecodeDescription(TimecodeDescription& description,
                                  std::u16string& reelName) const override;
    Status GetTimecodeStartFrame(int64_t& frame) const override;
    Status DecodeTimecodeSample(std::span<const uint8_t> sample,
                                const TimecodeDescription& description,
                                int64_t& frame) const override;

private:
    /// The samples that the timeline keeps, in decode order.
    Status KeptSamples(std::vector<Sample>& samples) const;
    /// The file that holds the samples of that description.
    const std::filesystem::path& MediaPath(uint32_t description) const;
    // Opens an extension atom at the top level of that description; nested atoms need a longer
    // path.
    ByteReader Extension(uint32_t description, uint32_t type) const;
    /// The media time at which the first edit that is no gap begins.
    int64_t FirstShownTime() const;

    // Keeps the parsed movie alive for mData, which refers into it. It must stay declared before
    // mData and mTimeline, since members are initialised in the order of their declaration and
    // both are made from it.
    std::shared_ptr<const MovieData> mMovie;
    const TrackData& mData;
    uint32_t mIndex;
    // Fixed at construction, so every query sees the same kept range and start offset.
    Timeline mTimeline;
};

} // namespace QT
