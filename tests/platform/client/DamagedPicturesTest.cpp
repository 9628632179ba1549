// A picture that the decoder damaged or concealed, or that leans on a packet that it refused, is a
// failed read on the fallback road, whatever the decoder's threads do: every other picture is
// that of linear play of the undamaged movie, as ffmpeg decodes it.
#include "tests/platform/client/ServerFrames.h"
#include "tests/support/ScratchTest.h"
#include "tests/support_movies/Ffmpeg.h"
#include "tests/support_movies/TestMovie.h"

#include <functional>
#include <gmock/gmock.h>
#include <numeric>
#include <optional>
#include <random>

namespace Testing {
namespace {

using LobrinClient::ServerConnection;
using LobrinProtocol::Status;
using std::filesystem::path;

constexpr int kFrames = 36;
constexpr int kGop = 12;

/// The sample with each of its slices' data (past a header of 8 bytes) from `from` (a share of the
/// slice) on given to `damage`. Samples hold NAL units behind 4-byte sizes, of H.264 or of HEVC.
std::string DamageSlices(std::string sample, double from,
                         const std::function<void(std::string&)>& damage, bool isHevc = false)
{
    std::string out;
    for (size_t at = 0; at + 4 <= sample.size();) {
        const size_t size = size_t(uint8_t(sample[at])) << 24 |
                            size_t(uint8_t(sample[at + 1])) << 16 |
                            size_t(uint8_t(sample[at + 2])) << 8 | size_t(uint8_t(sample[at + 3]));
        std::string unit = sample.substr(at + 4, size);
        at += 4 + size;
        const int type = unit.empty() ? 0 : unit[0] & 0x1f;
        const bool isSlice =
            isHevc ? !unit.empty() && ((unit[0] >> 1) & 0x3f) < 32 : type == 1 || type == 5;
        if (isSlice) {
            const size_t kept =
                from == 0 ? 0 : std::max<size_t>(8, size_t(double(unit.size()) * from));
            std::string tail = unit.substr(std::min(kept, unit.size()));
            damage(tail);
            unit = unit.substr(0, std::min(kept, unit.size())) + tail;
        }
        const uint32_t length = uint32_t(unit.size());
        out += {char(length >> 24), char(length >> 16), char(length >> 8), char(length)};
        out += unit;
    }
    return out;
}

struct Damage
{
    std::string name;
    std::function<void(std::string&)> apply;
    double from = 0.3; ///< the share of each slice left whole; at 0 its header is damaged too
};

const Damage kDamages[] = {
    {"Noise", [](std::string& tail) { tail = Noise(tail.size(), 11); }},
    {"OtherNoise", [](std::string& tail) { tail = Noise(tail.size(), 12); }},
    {"Zeros", [](std::string& tail) { tail.assign(tail.size(), '\0'); }},
    {"Cut", [](std::string& tail) { tail.clear(); }},
};

/// nal_ref_idc cleared in every slice's header: a picture that others are decoded from reads as
/// one that none is.
const Damage kReferenceMarkCleared{"ReferenceMarkCleared",
                                   [](std::string& unit) { unit[0] = char(unit[0] & 0x9f); }, 0};

struct DamagedMovie
{
    path movie;
    std::string expected; ///< ffmpeg's decoding of the undamaged movie
    size_t frameSize = 0;
    int damagedFrame = 0; ///< the place of the damaged packet's picture in display order
};

/// A message of SEI that says it is longer than its unit, put before the sample's pictures: the
/// decoder complains of it at every picture, and decodes them as it would without it.
std::string WithTruncatedMessage(const std::string& sample)
{
    std::string unit = {'\x06', '\x05', char(100)};
    for (char at = 0; at < 20; ++at)
        unit += at;
    unit += '\x80';
    const uint32_t length = uint32_t(unit.size());
    return std::string{char(length >> 24), char(length >> 16), char(length >> 8), char(length)} +
           unit + sample;
}

/// An H.264 movie with B frames and closed groups of 12 whose sample at `sample` (in decode order)
/// is damaged, and where `complains`, every sample has a truncated SEI message. `withoutOffsets`
/// drops its composition offsets and edit: each sample then stands at its decode time, and the
/// decoder's order shows the pictures.
DamagedMovie MakeDamaged(const ScratchFolder& folder, size_t sample, const Damage& damage,
                         bool complains = false, bool withoutOffsets = false,
                         const std::string& encoding = "-c:v libx264 -g 12 -bf 2 -x264-params "
                                                       "scenecut=0 -pix_fmt yuv420p")
{
    const Clip clip{.width = 118, .height = 94, .frames = kFrames};
    const path source = MakeMovie(folder / "source.mov", clip, encoding);
    DamagedMovie made;
    made.expected = DecodeVideo(source, "-pix_fmt yuv420p");
    made.frameSize = made.expected.size() / kFrames;
    const std::vector<Packet> packets = ProbePackets(source, "v:0");
    int64_t before = 0;
    for (const Packet& packet : packets)
        before += packet.pts < packets.at(sample).pts;
    made.damagedFrame = int(before);
    TestMovie movie = LoadMovie(source);
    std::string& bytes = movie.tracks.at(0).samples.at(sample).bytes;
    bytes = DamageSlices(bytes, damage.from, damage.apply);
    if (complains) {
        for (TestSample& each : movie.tracks.at(0).samples)
            each.bytes = WithTruncatedMessage(each.bytes);
    }
    if (withoutOffsets) {
        for (TestSample& each : movie.tracks.at(0).samples)
            each.compositionOffset = 0;
        movie.tracks.at(0).edits.clear();
    }
    made.movie = WriteMovie(folder / "damaged.mov", movie);
    return made;
}

/// Counts the frames in the order that were given as another picture than linear play's, and
/// those that failed, by frame.
/// Every frame in order, then every frame shuffled by the seed.
std::vector<int> InOrderThenShuffled(uint32_t seed)
{
    std::vector<int> order(kFrames);
    std::iota(order.begin(), order.end(), 0);
    std::vector<int> shuffled = order;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(seed));
    order.insert(order.end(), shuffled.begin(), shuffled.end());
    return order;
}

struct Verdicts
{
    int wrong = 0;
    std::map<int, int> failed;
};

Verdicts Judge(const DamagedMovie& made, const std::vector<int>& order, bool announced = false)
{
    const std::vector<std::optional<std::string>> pictures =
        ReadServerFrames(made.movie, order, announced);
    Verdicts verdicts;
    for (size_t at = 0; at < order.size(); ++at) {
        const int frame = order[at];
        if (!pictures[at]) {
            ++verdicts.failed[frame];
            continue;
        }
        const bool right =
            *pictures[at] ==
            std::string_view(made.expected).substr(size_t(frame) * made.frameSize, made.frameSize);
        if (!right && verdicts.wrong++ < 3)
            ADD_FAILURE() << "frame " << frame << " is another picture, given as success";
    }
    return verdicts;
}

/// The damaged frame failed each of its `reads`, and no frame outside the second group failed.
void ExpectFailuresInTheDamagedGroupAlone(const Verdicts& verdicts, int damagedFrame, int reads)
{
    EXPECT_EQ(verdicts.failed.contains(damagedFrame) ? verdicts.failed.at(damagedFrame) : 0, reads);
    for (const auto& [frame, count] : verdicts.failed)
        EXPECT_TRUE(frame >= kGop && frame < 2 * kGop) << frame;
}

class DamagedKeyFrame : public ScratchTest<Damage>
{};

TEST_P(DamagedKeyFrame, ReadAfterJumpsFailsEveryTimeAndNeverGivesAnotherPicture)
{
    // The second group's key frame, and the frames of that group that lean on it.
    const DamagedMovie made = MakeDamaged(mFolder, kGop, GetParam());
    ASSERT_EQ(made.damagedFrame, kGop);
    // Each jump to the key frame or just after it starts a fresh decoder; frames of the groups
    // before and after are read between them.
    std::vector<int> order;
    for (int repeat = 0; repeat < 25; ++repeat)
        order.insert(order.end(), {30, kGop, 2, kGop + 1, 33, kGop + 5});
    const Verdicts verdicts = Judge(made, order);
    EXPECT_EQ(verdicts.wrong, 0);
    EXPECT_EQ(verdicts.failed.contains(kGop) ? verdicts.failed.at(kGop) : 0, 25);
    for (const int frame : {30, 2, 33})
        EXPECT_EQ(verdicts.failed.count(frame), 0u) << frame;
}

TEST_P(DamagedKeyFrame, LinearPlayFailsTheDamagedGroupAloneAndGoesOn)
{
    const DamagedMovie made = MakeDamaged(mFolder, kGop, GetParam());
    std::vector<int> order(kFrames);
    std::iota(order.begin(), order.end(), 0);
    for (int repeat = 0; repeat < 3; ++repeat) {
        const Verdicts verdicts = Judge(made, order);
        EXPECT_EQ(verdicts.wrong, 0);
        EXPECT_EQ(verdicts.failed.count(kGop), 1u);
        // The frames of the other groups lean on nothing damaged, though the decoder gives some
        // of the group before only after the damaged key frame.
        for (const auto& [frame, count] : verdicts.failed)
            EXPECT_TRUE(frame >= kGop && frame < 2 * kGop) << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(, DamagedKeyFrame, testing::ValuesIn(kDamages),
                         [](const auto& info) { return info.param.name; });

TEST(DamagedPFrame, EveryOrderGivesTheUndamagedPicturesOrFails)
{
    const ScratchFolder folder;
    // A P frame of the second group, which the rest of that group leans on.
    const size_t sample = kGop + 1;
    // Noise in a P frame may well be read as valid: ffmpeg's decoder then says nothing either.
    // Without composition offsets the decoder's order shows the same pictures.
    for (const auto& [damage, withoutOffsets] :
         {std::pair(kDamages[2], false), std::pair(kDamages[3], false),
          std::pair(kDamages[2], true), std::pair(kDamages[3], true)}) {
        SCOPED_TRACE(damage.name + (withoutOffsets ? " without offsets" : ""));
        const DamagedMovie made = MakeDamaged(folder, sample, damage, false, withoutOffsets);
        std::vector<int> order = InOrderThenShuffled(3);
        for (int repeat = 0; repeat < 8; ++repeat)
            order.insert(order.end(), {made.damagedFrame, 30});
        const Verdicts verdicts = Judge(made, order);
        EXPECT_EQ(verdicts.wrong, 0);
        ExpectFailuresInTheDamagedGroupAlone(verdicts, made.damagedFrame, 10);
    }
}

TEST(ComplainingDecoder, AHarmlessComplaintAtEveryPictureHidesNoDamage)
{
    const ScratchFolder folder;
    std::vector<int> order = InOrderThenShuffled(5);
    // Each picture, undamaged, follows a complaint; then the same with a P frame cut short, whose
    // complaints differ and whose group leans on it.
    for (const bool isDamaged : {false, true}) {
        SCOPED_TRACE(isDamaged);
        const Damage untouched{"None", [](std::string&) {}};
        const DamagedMovie made =
            MakeDamaged(folder, kGop + 1, isDamaged ? kDamages[3] : untouched, true);
        const Verdicts verdicts = Judge(made, order);
        EXPECT_EQ(verdicts.wrong, 0);
        if (!isDamaged) {
            EXPECT_THAT(verdicts.failed, testing::IsEmpty());
            continue;
        }
        ExpectFailuresInTheDamagedGroupAlone(verdicts, made.damagedFrame, 2);
    }
}

TEST(DamagedFrames, AnnouncedAheadGiveTheUndamagedPicturesOrFail)
{
    // Announced frames are decoded ahead, and those passed on the way are kept: none of them may
    // be a picture that leans on damage.
    const ScratchFolder folder;
    std::vector<int> order(kFrames);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(11));
    for (int frame = kFrames - 1; frame >= 0; --frame)
        order.push_back(frame);
    for (const auto& [sample, damage] :
         {std::pair{kGop, kDamages[0]}, std::pair{kGop + 1, kDamages[2]},
          std::pair{kGop + 1, kDamages[3]}}) {
        SCOPED_TRACE(damage.name);
        const DamagedMovie made = MakeDamaged(folder, size_t(sample), damage);
        const Verdicts verdicts = Judge(made, order, true);
        EXPECT_EQ(verdicts.wrong, 0);
        ExpectFailuresInTheDamagedGroupAlone(verdicts, made.damagedFrame, 2);
    }
}

/// One kind of damage, to one packet of the movie of MakeDamaged, by its place in decode order.
struct DamageKind
{
    std::string name;
    size_t sample;
    Damage damage;
    bool complains = false; ///< every sample has a truncated SEI message
};

/// The key frame of the second group and a P frame that the rest of it leans on, corrupted or cut
/// short, or with headers that say that nothing leans on it; B frames, one of which the others
/// lean on, also with such headers, and one that nothing leans on; and the same where the decoder
/// complains at every picture of a truncated SEI message.
const DamageKind kDamageKinds[] = {
    {"KeyFrameCorrupted", kGop, kDamages[0]},
    {"ReferenceZeroed", kGop + 1, kDamages[2]},
    {"ReferenceCut", kGop + 1, kDamages[3]},
    {"ReferenceBFrameCorrupted", kGop + 2, kDamages[1]},
    {"ReferenceBFrameCut", kGop + 2, kDamages[3]},
    {"DisposableBFrameZeroed", kGop + 3, kDamages[2]},
    {"ReferenceMarkCleared", kGop + 1, kReferenceMarkCleared},
    {"ReferenceBFrameMarkCleared", kGop + 2, kReferenceMarkCleared},
    {"ComplainingReferenceCut", kGop + 1, kDamages[3], true},
    {"ComplainingReferenceBFrameCut", kGop + 2, kDamages[3], true},
    {"ComplainingDisposableBFrameZeroed", kGop + 3, kDamages[2], true},
};

class DamagedInAnyOrder : public ScratchTest<DamageKind>
{};

// A frame's answer, its picture or its failure, is the same whatever frames are asked before or
// after it, and a picture given is ffmpeg's of the undamaged movie; so is every picture that
// ffmpeg decodes from the damaged movie as from the whole one.
TEST_P(DamagedInAnyOrder, EachFrameAnswersAloneAsInAnyCompany)
{
    const DamageKind& kind = GetParam();
    const Damage untouched{"None", [](std::string&) {}};
    const std::vector<std::string> wholeSums = FrameChecksums(
        MakeDamaged(mFolder, kind.sample, untouched, kind.complains).movie, "-pix_fmt yuv420p");
    const DamagedMovie made = MakeDamaged(mFolder, kind.sample, kind.damage, kind.complains);
    const std::vector<std::string> damagedSums =
        FrameChecksums(made.movie, "-threads 1 -pix_fmt yuv420p");
    ASSERT_EQ(wholeSums.size(), size_t(kFrames));

    std::vector<std::optional<std::string>> alone;
    for (int frame = 0; frame < kFrames; ++frame)
        alone.push_back(ReadServerFrames(made.movie, {frame}).at(0));
    int given = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        const std::string_view expected =
            std::string_view(made.expected).substr(size_t(frame) * made.frameSize, made.frameSize);
        const bool isWhole = std::ranges::count(damagedSums, wholeSums[size_t(frame)]) > 0;
        if (alone[size_t(frame)]) {
            ++given;
            EXPECT_TRUE(*alone[size_t(frame)] == expected) << "frame " << frame << " is wrong";
        } else {
            EXPECT_FALSE(isWhole) << "frame " << frame << " is whole to ffmpeg, but failed";
        }
    }
    EXPECT_FALSE(alone[size_t(made.damagedFrame)] &&
                 std::ranges::count(damagedSums, wholeSums[size_t(made.damagedFrame)]) == 0)
        << "the damaged frame " << made.damagedFrame << " was given";
    EXPECT_GE(given, kFrames - kGop);

    const auto expectAsAlone = [&](const std::vector<int>& order, bool announced,
                                   const std::string& name) {
        const std::vector<std::optional<std::string>> pictures =
            ReadServerFrames(made.movie, order, announced);
        for (size_t at = 0; at < order.size(); ++at) {
            const std::optional<std::string>& own = alone[size_t(order[at])];
            EXPECT_TRUE(pictures[at].has_value() == own.has_value() &&
                        (!own || *pictures[at] == *own))
                << name << (announced ? ", announced" : "") << ": frame " << order[at] << " at "
                << at << (pictures[at] ? " was given" : " failed") << ", alone it "
                << (own ? "is given" : "fails");
        }
    };
    std::vector<int> order(kFrames);
    std::iota(order.begin(), order.end(), 0);
    std::vector<int> backwards(order.rbegin(), order.rend());
    std::vector<int> shuffled = order;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(17));
    for (const bool announced : {false, true}) {
        expectAsAlone(order, announced, "in order");
        expectAsAlone(backwards, announced, "backwards");
        expectAsAlone(shuffled, announced, "shuffled");
    }
    // Pairs of neighbours in the damaged group and across its borders; the other groups lean
    // on nothing that differs.
    for (int frame = kGop - 2; frame <= 2 * kGop; ++frame) {
        expectAsAlone({frame, frame + 1}, frame % 2 == 0, "pair");
        expectAsAlone({frame + 1, frame}, frame % 2 == 1, "pair backwards");
    }
}

INSTANTIATE_TEST_SUITE_P(, DamagedInAnyOrder, testing::ValuesIn(kDamageKinds),
                         [](const auto& info) { return info.param.name; });

// Open groups with B frames in a pyramid: a run from the second group's key frame gives packets
// past the last of the pictures that it judges, to bring them out of the decoder. The P frame that
// the group's first B frames lean on is damaged; the decoder may then leave its picture out at
// the run's end, with its mark. Each frame, alone or after the key frame, is ffmpeg's picture of
// the undamaged movie or fails, and fails only where ffmpeg decodes it otherwise.
TEST(DamagedOpenGroup, EachFrameIsTheWholePictureOrFails)
{
    const ScratchFolder folder;
    const std::string encoding = "-c:v libx264 -g 12 -bf 3 -b_strategy 0 -x264-params "
                                 "scenecut=0:open-gop=1:b-pyramid=normal -pix_fmt yuv420p";
    const Damage untouched{"None", [](std::string&) {}};
    const path whole = MakeDamaged(folder, 0, untouched, false, false, encoding).movie;
    const std::vector<std::string> wholeSums = FrameChecksums(whole, "-pix_fmt yuv420p");
    const std::vector<Packet> packets = ProbePackets(whole, "v:0");
    const auto key = std::find_if(packets.begin() + 1, packets.end(),
                                  [](const Packet& packet) { return packet.isKey; });
    ASSERT_NE(key, packets.end());
    const auto reference = std::find_if(
        key + 1, packets.end(), [&](const Packet& packet) { return packet.pts > key->pts; });
    ASSERT_NE(reference, packets.end());
    ASSERT_TRUE(std::any_of(key + 1, reference, [&](const Packet& packet) {
        return packet.pts < key->pts;
    })) << "the group is not open";
    const int keyFrame = int(std::ranges::count_if(
        packets, [&](const Packet& packet) { return packet.pts < key->pts; }));
    // Slices turned into filler data: the decoder gives no picture for the packet, and says
    // nothing of it.
    const Damage filler{"Filler", [](std::string& unit) { unit[0] = char((unit[0] & 0xe0) | 12); },
                        0};
    for (const Damage& damage : {kDamages[0], kDamages[2], kDamages[3], filler}) {
        SCOPED_TRACE(damage.name);
        const DamagedMovie made = MakeDamaged(folder, size_t(reference - packets.begin()), damage,
                                              false, false, encoding);
        const std::vector<std::string> damagedSums =
            FrameChecksums(made.movie, "-threads 1 -pix_fmt yuv420p");
        ASSERT_NE(damagedSums, wholeSums);
        int failed = 0;
        for (int frame = keyFrame - 3; frame < keyFrame + kGop; ++frame) {
            for (const bool afterKey : {false, true}) {
                const std::vector<int> order =
                    afterKey ? std::vector<int>{keyFrame, frame} : std::vector<int>{frame};
                const std::optional<std::string> picture =
                    ReadServerFrames(made.movie, order).back();
                const bool isWhole = std::ranges::count(damagedSums, wholeSums[size_t(frame)]) > 0;
                failed += !picture;
                if (picture) {
                    EXPECT_TRUE(*picture ==
                                std::string_view(made.expected)
                                    .substr(size_t(frame) * made.frameSize, made.frameSize))
                        << "frame " << frame << (afterKey ? " after the key frame" : "")
                        << " is another picture, given as success";
                } else {
                    EXPECT_FALSE(isWhole) << "frame " << frame << " is whole to ffmpeg, but failed";
                }
            }
        }
        EXPECT_GT(failed, 0);
    }
}

/// The display frames of the movie's video, in decode order of their packets.
std::vector<int> DisplayFrames(const std::vector<Packet>& packets)
{
    std::vector<int> frames;
    for (const Packet& packet : packets)
        frames.push_back(int(std::ranges::count_if(
            packets, [&](const Packet& other) { return other.pts < packet.pts; })));
    return frames;
}

// A movie cut short, whose header names more samples than the file holds, as a camera leaves it
// when its power fails: the packet that the cut goes through is refused by the decoder, and
// pictures decoded before it but shown after it are no less whole. Every picture that ffmpeg
// decodes from the cut file as it does from the whole movie is given, in any order; the others
// fail.
TEST(CutShortMovie, GivesEveryPictureThatFfmpegDecodesWhole)
{
    const ScratchFolder folder;
    const Clip clip{.width = 118, .height = 94, .frames = kFrames};
    const path whole = MakeMovie(folder / "whole.mov", clip,
                                 "-c:v libx264 -g 12 -bf 2 -x264-params scenecut=0 "
                                 "-pix_fmt yuv420p -movflags +faststart");
    const std::string expected = DecodeVideo(whole, "-pix_fmt yuv420p");
    const size_t frameSize = expected.size() / kFrames;
    const std::vector<std::string> wholeSums = FrameChecksums(whole);
    const std::vector<Packet> packets = ProbePackets(whole, "v:0");
    const std::vector<int> displayed = DisplayFrames(packets);
    ASSERT_EQ(packets.size(), size_t(kFrames));
    // Through the last packet, a B frame shown before the P frame decoded ahead of it, and
    // through one in the second group.
    for (const size_t cutPacket : {packets.size() - 1, size_t{17}}) {
        SCOPED_TRACE(cutPacket);
        ASSERT_TRUE(std::any_of(displayed.begin(), displayed.begin() + ptrdiff_t(cutPacket),
                                [&](int frame) { return frame > displayed[cutPacket]; }))
            << "no picture decoded before the cut one is shown after it";
        const path cut = folder / "cut.mov";
        std::filesystem::copy_file(whole, cut, std::filesystem::copy_options::overwrite_existing);
        const Packet& through = packets[cutPacket];
        std::filesystem::resize_file(cut, through.offset + through.size / 2);
        const std::vector<std::string> cutSums = FrameChecksums(cut);

        // The frames whose packets the file holds, at least in part.
        std::vector<int> order;
        for (size_t packet = 0; packet <= cutPacket; ++packet)
            order.push_back(displayed[packet]);
        std::ranges::sort(order);
        std::vector<int> shuffled = order;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(9));
        order.insert(order.end(), order.rbegin(), order.rend());
        order.insert(order.end(), shuffled.begin(), shuffled.end());

        const std::vector<std::optional<std::string>> pictures = ReadServerFrames(cut, order);
        int refusedWhole = 0;
        int given = 0;
        for (size_t at = 0; at < order.size(); ++at) {
            const int frame = order[at];
            const bool isWhole = std::ranges::count(cutSums, wholeSums.at(size_t(frame))) > 0;
            if (!pictures[at]) {
                refusedWhole += isWhole;
                EXPECT_TRUE(!isWhole) << "frame " << frame << " is whole to ffmpeg, but failed";
                continue;
            }
            ++given;
            EXPECT_TRUE(*pictures[at] ==
                        std::string_view(expected).substr(size_t(frame) * frameSize, frameSize))
                << "frame " << frame << " is another picture";
        }
        EXPECT_EQ(refusedWhole, 0);
        // ffmpeg leaves the cut packet's picture out, and only that.
        EXPECT_EQ(cutSums.size(), cutPacket);
        EXPECT_EQ(given, 3 * int(cutPacket));
    }
}

// x265 gives each picture its MD5 with `hash=1`. Noise in a slice reads as valid to the decoder,
// which tells of it no other way: the pictures that differ from their hashes fail, the damaged one
// on every read, and every other picture is ffmpeg's. Undamaged, every picture is given.
TEST(HevcWithPictureHashes, PicturesThatDifferFromTheirHashesFailAndTheRestAreFfmpegs)
{
    const ScratchFolder folder;
    // Wide enough for the decoder's frame threads; closed groups, so that the damage stays in
    // its own.
    const path source =
        MakeMovie(folder / "source.mov", {.width = 254, .height = 142, .frames = kFrames},
                  "-c:v libx265 -tag:v hvc1 -pix_fmt yuv420p -x265-params "
                  "log-level=error:keyint=12:min-keyint=12:scenecut=0:bframes=2:"
                  "open-gop=0:hash=1");
    DamagedMovie made;
    made.expected = DecodeVideo(source, "-pix_fmt yuv420p");
    made.frameSize = made.expected.size() / kFrames;
    const size_t sample = kGop + 1;
    const std::vector<Packet> packets = ProbePackets(source, "v:0");
    for (const Packet& packet : packets)
        made.damagedFrame += packet.pts < packets.at(sample).pts;
    TestMovie movie = LoadMovie(source);
    std::string& bytes = movie.tracks.at(0).samples.at(sample).bytes;
    bytes = DamageSlices(bytes, kDamages[0].from, kDamages[0].apply, true);

    std::vector<int> order = InOrderThenShuffled(3);
    for (int repeat = 0; repeat < 4; ++repeat)
        order.insert(order.end(), {made.damagedFrame, 30});
    for (const bool announced : {false, true}) {
        SCOPED_TRACE(announced ? "announced" : "one at a time");
        made.movie = source;
        EXPECT_THAT(Judge(made, order, announced).failed, testing::IsEmpty());
        made.movie = WriteMovie(folder / "damaged.mov", movie);
        const Verdicts verdicts = Judge(made, order, announced);
        EXPECT_EQ(verdicts.wrong, 0);
        ExpectFailuresInTheDamagedGroupAlone(verdicts, made.damagedFrame, 6);
    }
}

// Pictures in several slices, one or two blocks across or in blocks of 16, come out of the decoder
// unlike their sums, undamaged and on one thread too: they are given as ffmpeg decodes them, not
// refused.
TEST(HevcWithPictureHashes, PicturesInSlicesThatTheDecoderMakesUnlikeTheirSumsAreFfmpegs)
{
    const ScratchFolder folder;
    const std::pair<Clip, const char*> movies[] = {
        {{.width = 64, .height = 48, .frames = kFrames}, "ctu=32:slices=2"},
        {{.width = 320, .height = 240, .frames = kFrames}, "ctu=16:slices=5"},
    };
    for (const auto& [clip, blocks] : movies) {
        SCOPED_TRACE(blocks);
        DamagedMovie made;
        made.movie = MakeMovie(folder / fmt::format("{}x{}.mov", clip.width, clip.height), clip,
                               fmt::format("-c:v libx265 -tag:v hvc1 -pix_fmt yuv420p -x265-params "
                                           "log-level=error:keyint=12:{}:hash=1",
                                           blocks));
        made.expected = Ffmpeg({"-threads", "1", "-i", made.movie, "-map", "0:v:0"},
                               "-pix_fmt yuv420p", {"-f", "rawvideo", "-"});
        made.frameSize = made.expected.size() / kFrames;
        for (const bool announced : {false, true}) {
            const Verdicts verdicts = Judge(made, InOrderThenShuffled(7), announced);
            EXPECT_EQ(verdicts.wrong, 0);
            EXPECT_THAT(verdicts.failed, testing::IsEmpty());
        }
    }
}

} // namespace
} // namespace Testing
