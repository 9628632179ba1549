// One track of a movie. Any thread may ask it. Description indexes start at 0; for one that the
// track does not have, numbers are 0 and statuses negative.
//
// A single edit over media whose samples stand alone is already applied: samples outside it appear
// in no table, count or duration.
#pragma once

#include "platform/container/Records.h"
#include "platform/foundation/InterfaceRef.h"
#include "platform/framework/BinaryData.h"

#include <span>
#include <string>

namespace QT {

class IQTTrack
{
public:
    virtual ~IQTTrack() = default;

    /// 'vide', 'soun', 'tmcd', 'clcp' and others.
    virtual uint32_t GetMediaType() const = 0;
    virtual bool IsEnabled() const = 0;

    // Where the samples lie

    /// Whether all samples lie in the movie's own file.
    virtual bool HasLocalData() const = 0;
    /// Whether that description's file was found and holds the samples of all the others too.
    virtual bool IsExternalDataReadable(uint32_t description) const = 0;
    /// The track's index in its movie: its key in the maps of GetExternalReferences, and its place
    /// in the list of paths that is made from them.
    virtual uint32_t GetDataReferenceIndex() const = 0;

    // Time, all in the track's time scale

    virtual uint32_t GetTimeScale() const = 0;
    /// How long the movie shows the track.
    virtual int64_t GetDuration() const = 0;
    /// How long the samples last, including those before the start offset.
    virtual uint32_t GetMediaDuration() const = 0;
    /// How long the track's header says that the track lasts, whatever its samples say.
    virtual uint64_t GetHeaderDuration() const = 0;
    /// Whether the track begins later than its first picture, and by how much.
    virtual bool HasMediaStartOffset() const = 0;
    virtual uint32_t GetMediaStartTime() const = 0;
    /// Where the movie shows the track's first picture: later than the movie's start where no
    /// edit moves the pictures' composition offsets there, or after an empty edit.
    virtual uint64_t GetFirstShownTime() const = 0;
    /// How long the pictures are shown from the first, as libavformat gives their length: by the
    /// edit where there is one, which may end a unit before the sample table does.
    virtual uint64_t GetShownPicturesLength() const = 0;
    /// Whether the sample table groups samples by a roll distance, as an encoder of sound whose
    /// decoder it primes with a packet writes it: without, nothing tells of any priming.
    virtual bool DeclaresRoll() const = 0;
    /// False for more edits than `mostEdits`, and whenever the tables given here are not exactly
    /// what the movie shows: a gap, another speed, fragments, an edit that cannot be applied.
    virtual bool IsEditListSupported(uint32_t mostEdits) const = 0;

    // Samples

    /// For uncompressed sound, the sample frames.
    virtual uint32_t GetSampleCount() const = 0;
    virtual uint32_t GetSampleDescriptionCount() const = 0;
    /// Whether the description is whole and a decoder set up from it suits every other one too.
    virtual bool IsDescriptionSupported(uint32_t description) const = 0;
    /// Whether later samples always lie later in the file.
    virtual bool IsReadableInOrder() const = 0;
    virtual bool HasNonSyncSamples() const = 0;
    /// With `asShown` several edits give kMoreThanOneEdit, and the entries are the samples from
    /// the start offset on in display order, unless `inDecodeOrder` asks for all of them in decode
    /// order, which is also what they are without `asShown`. Start times always ascend from 0.
    virtual Status GetSampleTable(bool asShown, bool inDecodeOrder, SampleTable& entries) const = 0;
    /// The entries `first` to `last` inclusive of GetSampleTable(asShown, false).
    virtual Status GetSampleTableRange(uint32_t first, uint32_t last, bool asShown,
                                       SampleTable& entries) const = 0;
    virtual Status GetFirstSampleLocation(uint64_t& offset, uint32_t& size) const = 0;

    // Long-GOP MPEG-2

    /// One entry for each sample, in display order; empty on failure.
    virtual Status GetMPEGFrameTable(MPEGFrameTable& table) const = 0;
    virtual bool NeedsMPEGStructureCheck() const = 0;
    /// Whether every frame that is shown can be decoded from a chain of at most five hops, and is
    /// then the picture that linear play shows. Reads headers from the media.
    virtual bool PassesMPEGStructureCheck() const = 0;
    /// Why the check fails, naming the GOP where it can; empty when it passes.
    virtual std::string GetMPEGStructureProblem() const = 0;

    // Video

    virtual uint32_t GetCodecType(uint32_t description) const = 0;
    virtual std::u16string GetCodecName(uint32_t description) const = 0;
    virtual int32_t GetWidth(uint32_t description) const = 0;
    virtual int32_t GetHeight(uint32_t description) const = 0;
    virtual int16_t GetDepth(uint32_t description) const = 0;
    /// The size of the track before its matrix is applied.
    virtual DisplayRect GetDisplayRect() const = 0;
    /// The track's size in stored pixels, without any correction of their aspect.
    virtual Status GetTrackDimensions(float& width, float& height) const = 0;
    /// Both 0 when the description does not say.
    virtual void GetPixelAspect(uint32_t description, uint32_t& horizontal,
                                uint32_t& vertical) const = 0;
    virtual Status GetFieldInfo(uint32_t description, uint8_t& count, uint8_t& detail) const = 0;
    /// Each from 0 to 1023.
    virtual Status GetQuality(uint32_t description, uint32_t& temporal,
                              uint32_t& spatial) const = 0;
    /// The payload of one of the atoms that follow the description's fixed fields.
    virtual Status GetExtensionAtom(uint32_t description, uint32_t type,
                                    TV::BinaryData& payload) const = 0;
    /// All of those atoms, as they are stored.
    virtual Status GetDescriptionExtensionData(uint32_t description,
                                               TV::BinaryData& atoms) const = 0;
    virtual bool HasIdentityMatrix() const = 0;
    virtual MatrixKind GetMatrixKind() const = 0;

    // Sound

    virtual uint32_t GetSampleRate(uint32_t description) const = 0;
    virtual int16_t GetChannelCount(uint32_t description) const = 0;
    virtual int16_t GetBitsPerSample(uint32_t description) const = 0;
    virtual int16_t GetStoredBitsPerSample(uint32_t description) const = 0;
    /// For uncompressed sound 'raw ', 'twos' (8 bits), '16be', '16le', 'in24', 'in32', 'fl32' or
    /// 'fl64', the last four reversed when little-endian; otherwise the compressor type.
    virtual uint32_t GetAudioFormat(uint32_t description) const = 0;
    /// The code as it is stored: 'sowt', 'lpcm', 'mp4a'.
    virtual uint32_t GetAudioCompressorType(uint32_t description) const = 0;
    virtual bool IsUncompressedAudio(uint32_t description) const = 0;
    /// One entry for each channel: for L, R, C, LFE, Ls and Rs in turn the index of the channel
    /// that feeds it or kNoChannel, then the further channels. False without a layout;
    /// `isUnlabelled` is set, and the channels are listed as stored, when it names no such
    /// loudspeakers.
    virtual bool GetChannelLayout(uint32_t description, std::vector<int32_t>& channels,
                                  bool& isUnlabelled) const = 0;
    /// For uncompressed sound; keyed by first frame, from 0, or by file offset.
    virtual Status GetChunkMap(uint32_t description, bool keyedByOffset,
                               ChunkMap& chunks) const = 0;

    // Captions and timecode

    virtual uint32_t GetCaptionFormat(uint32_t description) const = 0;
    /// The samples that the edits show, whole and numbered from 0, at their times in the movie.
    /// Fails unless they lie in the file at `path`.
    virtual Status GetCaptionSampleMap(const std::u16string& path, CaptionSampleMap& samples,
                                       uint32_t description) const = 0;
    virtual Status GetTimecodeDescription(TimecodeDescription& description,
                                          std::u16string& reelName) const = 0;
    /// The frame number at which the track's first edit begins. Reads from the media.
    virtual Status GetTimecodeStartFrame(int64_t& frame) const = 0;
    virtual Status DecodeTimecodeSample(std::span<const uint8_t> sample,
                                        const TimecodeDescription& description,
                                        int64_t& frame) const = 0;
};

using IQTTrackRef = KVL::InterfaceRef<IQTTrack>;

} // namespace QT
