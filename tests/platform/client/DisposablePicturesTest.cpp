// Which packets hold only pictures that no other is decoded from, as their units' headers say by
// the H.264 and HEVC standards' nal_ref_idc and NAL unit types.
#include "platform/client/server/DisposablePictures.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace LobrinServer {
namespace {

/// Units behind 4-byte lengths, each a header byte (two for HEVC) and a few bytes of payload.
std::vector<uint8_t> LengthPrefixed(const std::vector<std::vector<uint8_t>>& headers)
{
    std::vector<uint8_t> packet;
    for (const std::vector<uint8_t>& header : headers) {
        const uint32_t size = uint32_t(header.size() + 3);
        packet.insert(packet.end(), {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8),
                                     uint8_t(size)});
        packet.insert(packet.end(), header.begin(), header.end());
        packet.insert(packet.end(), {0x88, 0x84, 0x21});
    }
    return packet;
}

// 'avcC' and 'hvcC' records of version 1 with 4-byte lengths; the byte that says so is the fifth
// and the twenty-second.
const std::vector<uint8_t> kAvcRecord = {1, 0x64, 0, 0x1f, 0xff};
const std::vector<uint8_t> kHevcRecord = [] {
    std::vector<uint8_t> record(23, 0);
    record[0] = 1;
    record[21] = 0x0f;
    return record;
}();

/// An 'hvcC' record of version 1 with 4-byte lengths that tells of `subLayers` temporal sub-layers.
std::vector<uint8_t> HevcRecord(int subLayers)
{
    std::vector<uint8_t> record = kHevcRecord;
    record[21] = uint8_t(subLayers << 3 | 3);
    return record;
}

struct Case
{
    std::string name;
    int codec;
    std::vector<uint8_t> extradata;
    std::vector<uint8_t> packet;
    bool isDisposable;
};

TEST(DisposablePackets, FollowTheUnitsReferenceMarks)
{
    std::vector<uint8_t> cutShort = LengthPrefixed({{0x01}});
    cutShort.pop_back();
    const std::vector<uint8_t> startCodes = {0,    0, 0, 1, 0x06, 0x05, 0x01,
                                             0x80, 0, 0, 1, 0x01, 0x9e, 0x12};
    const Case cases[] = {
        // nal_ref_idc 0 in a non-IDR slice; 2 in a P slice; 3 in an IDR slice.
        {"NonReferenceSlice", AV_CODEC_ID_H264, kAvcRecord, LengthPrefixed({{0x01}}), true},
        {"ReferenceSlice", AV_CODEC_ID_H264, kAvcRecord, LengthPrefixed({{0x41}}), false},
        {"KeySlice", AV_CODEC_ID_H264, kAvcRecord, LengthPrefixed({{0x65}}), false},
        // An SEI message before the slice says nothing of it; a packet without a slice holds no
        // picture to spare.
        {"AfterMessage", AV_CODEC_ID_H264, kAvcRecord, LengthPrefixed({{0x06}, {0x01}}), true},
        {"MessageOnly", AV_CODEC_ID_H264, kAvcRecord, LengthPrefixed({{0x06}}), false},
        {"OneSliceOfTwoKept", AV_CODEC_ID_H264, kAvcRecord, LengthPrefixed({{0x01}, {0x21}}),
         false},
        {"StartCodes", AV_CODEC_ID_H264, {}, startCodes, true},
        {"CutShort", AV_CODEC_ID_H264, kAvcRecord, cutShort, false},
        // TRAIL_N (0) and RASL_N (8) are sub-layer non-reference pictures; TRAIL_R (1) is not.
        {"HevcTrailN", AV_CODEC_ID_HEVC, kHevcRecord, LengthPrefixed({{0x00, 0x01}}), true},
        {"HevcRaslN", AV_CODEC_ID_HEVC, kHevcRecord, LengthPrefixed({{0x10, 0x01}}), true},
        {"HevcTrailR", AV_CODEC_ID_HEVC, kHevcRecord, LengthPrefixed({{0x02, 0x01}}), false},
        // Damaged headers: an IDR slice that reads as kept by no other, a unit whose forbidden
        // bit is set.
        {"KeySliceWithoutReference", AV_CODEC_ID_H264, kAvcRecord, LengthPrefixed({{0x05}}), false},
        {"ForbiddenBit", AV_CODEC_ID_H264, kAvcRecord, LengthPrefixed({{0x06}, {0x81}}), false},
        {"HevcForbiddenBit", AV_CODEC_ID_HEVC, kHevcRecord, LengthPrefixed({{0x80, 0x01}}), false},
        // A sub-layer non-reference picture may be decoded from by those of higher sub-layers:
        // only the highest sub-layer's are spared, and none where the record does not tell.
        {"HevcLowerSubLayer", AV_CODEC_ID_HEVC, HevcRecord(2), LengthPrefixed({{0x00, 0x01}}),
         false},
        {"HevcHighestSubLayer", AV_CODEC_ID_HEVC, HevcRecord(2), LengthPrefixed({{0x00, 0x02}}),
         true},
        {"HevcAboveSubLayers", AV_CODEC_ID_HEVC, HevcRecord(1), LengthPrefixed({{0x00, 0x02}}),
         false},
        {"HevcSubLayersUnknown", AV_CODEC_ID_HEVC, HevcRecord(0), LengthPrefixed({{0x00, 0x01}}),
         false},
        // Start codes: the sequence parameter set tells (sps_max_sub_layers_minus1 1, then 0).
        {"HevcStartCodesHighest",
         AV_CODEC_ID_HEVC,
         {0, 0, 1, 0x42, 0x01, 0x02},
         {0, 0, 1, 0x00, 0x02, 0xaf},
         true},
        {"HevcStartCodesLower",
         AV_CODEC_ID_HEVC,
         {0, 0, 1, 0x42, 0x01, 0x02},
         {0, 0, 1, 0x00, 0x01, 0xaf},
         false},
        {"HevcStartCodesOneLayer",
         AV_CODEC_ID_HEVC,
         {0, 0, 0, 1, 0x42, 0x01, 0x01},
         {0, 0, 1, 0x00, 0x01, 0xaf},
         true},
        {"HevcStartCodesNoParameters", AV_CODEC_ID_HEVC, {}, {0, 0, 1, 0x00, 0x01, 0xaf}, false},
        // Lengths: 1 and 2 bytes, zero, past the end.
        {"OneByteLengths",
         AV_CODEC_ID_H264,
         {1, 0x64, 0, 0x1f, 0xfc},
         {2, 0x01, 0x80, 2, 0x01, 0x80},
         true},
        {"TwoByteLengths", AV_CODEC_ID_H264, {1, 0x64, 0, 0x1f, 0xfd}, {0, 2, 0x01, 0x80}, true},
        {"ZeroLength", AV_CODEC_ID_H264, {1, 0x64, 0, 0x1f, 0xfc}, {2, 0x01, 0x80, 0}, false},
        {"PastTheEnd", AV_CODEC_ID_H264, {1, 0x64, 0, 0x1f, 0xfc}, {3, 0x01, 0x80}, false},
        {"OtherCodec", AV_CODEC_ID_MPEG2VIDEO, {}, startCodes, false},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(IsDisposablePacket(each.codec, each.extradata, each.packet), each.isDisposable)
            << each.name;
    }
}

// A picture that begins the stream afresh, as the first slice of its base layer says by its
// NAL unit type: H.264's 5, HEVC's IDR_W_RADL (19) and IDR_N_LP (20); not a CRA (21) or BLA (16
// to 18) picture, whose RASL pictures refer to pictures before it, nor H.264's I slices (1).
TEST(DisposablePackets, RefreshPicturesAreTheIdrOnes)
{
    std::vector<uint8_t> cutShort = LengthPrefixed({{0x65}});
    cutShort.pop_back();
    const Case cases[] = {
        {"IdrSlice", AV_CODEC_ID_H264, kAvcRecord, LengthPrefixed({{0x65}}), true},
        {"AfterMessageAndSets", AV_CODEC_ID_H264, kAvcRecord,
         LengthPrefixed({{0x09}, {0x06}, {0x67}, {0x68}, {0x65}}), true},
        {"ISliceOfARecoveryPoint", AV_CODEC_ID_H264, kAvcRecord, LengthPrefixed({{0x06}, {0x61}}),
         false},
        // An IDR first field with a P second field is an IDR picture; a non-IDR first field is not,
        // whatever follows.
        {"IdrFirstField", AV_CODEC_ID_H264, kAvcRecord, LengthPrefixed({{0x65}, {0x41}}), true},
        {"IdrSecondField", AV_CODEC_ID_H264, kAvcRecord, LengthPrefixed({{0x41}, {0x65}}), false},
        {"OneByteLengths", AV_CODEC_ID_H264, {1, 0x64, 0, 0x1f, 0xfc}, {2, 0x65, 0x88}, true},
        {"ThreeByteLengths",
         AV_CODEC_ID_H264,
         {1, 0x64, 0, 0x1f, 0xfe},
         {0, 0, 2, 0x65, 0x88},
         true},
        {"StartCodes", AV_CODEC_ID_H264, {}, {0, 0, 0, 1, 0x09, 0xf0, 0, 0, 1, 0x65, 0x88}, true},
        {"CutShort", AV_CODEC_ID_H264, kAvcRecord, cutShort, false},
        {"MessageOnly", AV_CODEC_ID_H264, kAvcRecord, LengthPrefixed({{0x06}}), false},
        {"ForbiddenBitThenP", AV_CODEC_ID_H264, kAvcRecord, LengthPrefixed({{0xe5}, {0x41}}),
         false},
        {"HevcIdrWithLeading", AV_CODEC_ID_HEVC, kHevcRecord, LengthPrefixed({{0x26, 0x01}}), true},
        {"HevcIdrWithoutLeading", AV_CODEC_ID_HEVC, kHevcRecord,
         LengthPrefixed({{0x40, 0x01}, {0x42, 0x01}, {0x44, 0x01}, {0x28, 0x01}}), true},
        {"HevcCra", AV_CODEC_ID_HEVC, kHevcRecord, LengthPrefixed({{0x2a, 0x01}}), false},
        {"HevcBlaWithRasl", AV_CODEC_ID_HEVC, kHevcRecord, LengthPrefixed({{0x20, 0x01}}), false},
        {"HevcBlaWithoutLeading", AV_CODEC_ID_HEVC, kHevcRecord, LengthPrefixed({{0x24, 0x01}}),
         false},
        {"HevcTrailR", AV_CODEC_ID_HEVC, kHevcRecord, LengthPrefixed({{0x02, 0x01}}), false},
        // The base layer's slice decides, not an enhancement layer's (nuh_layer_id 1) before it.
        {"HevcIdrOfAnotherLayer", AV_CODEC_ID_HEVC, kHevcRecord,
         LengthPrefixed({{0x26, 0x09}, {0x02, 0x01}}), false},
        {"OtherCodec", AV_CODEC_ID_MPEG4, {}, {0, 0, 1, 0xb6, 0x10}, false},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(IsRefreshPacket(each.codec, each.extradata, each.packet), each.isDisposable)
            << each.name;
    }
}

// Packets in decode order, each a frame_num and whether its header says it is disposable.
TEST(DisposablePackets, FrameNumbersCheckTheMarks)
{
    struct Run
    {
        std::string name;
        std::vector<std::pair<uint32_t, bool>> packets;
        bool allowsGaps;
        std::vector<uint8_t> disposable;
        std::vector<int32_t> belied;
    };
    const Run runs[] = {
        // A kept picture counts one on; one that is not kept takes the next kept one's number,
        // or before the next key picture (here the end) the last kept one's, one on.
        {"Agree",
         {{0, false}, {1, false}, {2, true}, {2, false}, {3, true}},
         false,
         {0, 0, 1, 0, 1},
         {}},
        // A kept picture whose header reads as disposable: the next kept picture counts on.
        {"KeptReadsDisposable", {{0, false}, {1, true}, {2, false}}, false, {0, 0, 0}, {1}},
        {"GapsAllowed", {{0, false}, {1, true}, {2, false}}, true, {0, 0, 0}, {}},
        // A second field that is not kept, after a kept first field of the same number.
        {"SecondField", {{0, false}, {1, false}, {1, true}, {2, false}}, false, {0, 0, 0, 0}, {}},
        // Numbers that are not known: nothing is disposable.
        {"Unknown", {{0, false}, {1, true}}, false, {0, 0}, {}},
        // 4 bits of frame_num wrap.
        {"Wraps", {{15, false}, {0, true}}, false, {0, 1}, {}},
    };
    for (const Run& run : runs) {
        std::vector<uint8_t> disposable;
        std::vector<std::optional<FrameNumber>> numbers;
        for (const auto& [value, isDisposable] : run.packets) {
            disposable.push_back(isDisposable);
            numbers.push_back(FrameNumber{.value = value, .bits = 4, .allowsGaps = run.allowsGaps});
        }
        if (run.name == "Unknown") {
            numbers.back().reset();
        }
        const std::vector<int32_t> belied = CheckFrameNumbers(disposable, numbers);
        EXPECT_EQ(disposable, run.disposable) << run.name;
        EXPECT_EQ(belied, run.belied) << run.name;
    }
}

} // namespace
} // namespace LobrinServer
