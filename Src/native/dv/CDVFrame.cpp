/*
 * Pulls repeated values out of fixed pack positions in a raw DV frame. Block and pack arithmetic
 * turns an index into an address, and a walk over the DIF sequences collects the packs with a
 * wanted ID. Time code, recording time and date go through a vote with a threshold, the display
 * mode goes to the most frequent mode, and the pulldown comes from the first pack that fits. Packs
 * are views, so the caller's bytes must outlive them.
 */
#include "Src/native/dv/CDVFrame.h"

#include <algorithm>

namespace {

constexpr uint32_t kBlockSize = 80;
// Subcode packs fill blocks 1 and 2 of a sequence and VAUX packs blocks 3 to 5, each block 80
// bytes long.
constexpr uint32_t kFirstSubcodeBlock = 1;
constexpr uint32_t kFirstVauxBlock = 3;
constexpr uint32_t kSubcodePacksPerBlock = 6;
constexpr uint32_t kVauxPacksPerBlock = 15;
constexpr uint32_t kSubcodePacks = 2 * kSubcodePacksPerBlock;
constexpr uint32_t kVauxPacks = 3 * kVauxPacksPerBlock;

constexpr uint8_t kTimeCodePack = 0x13;
constexpr uint8_t kSourceControlPack = 0x61;
constexpr uint8_t kRecordingDatePack = 0x62;
constexpr uint8_t kRecordingTimePack = 0x63;
constexpr uint8_t kBinaryGroupPack = 0x64;

/// Units in the low four bits, and `tensBits` bits of tens above them.
uint32_t Decimal(uint8_t byte, int tensBits)
{
    // The mask drops flag bits above the tens: 0xD9 with two tens bits is 9 + 10 * 1 = 19. A low
    // digit above 9 is not refused, so 0xFF gives 45.
    return (byte & 0xF) + 10 * (byte >> 4 & ((1 << tensBits) - 1));
}

DVTime ReadTime(std::span<const uint8_t, 5> pack)
{
    return {.hours = Decimal(pack[4], 2),
            .minutes = Decimal(pack[3], 3),
            .seconds = Decimal(pack[2], 3)};
}

template <class Value>
class Vote
{
public:
    /// Values beyond the first `capacity` different ones are seen but cannot win.
    explicit Vote(size_t capacity) : mCapacity(capacity) {}

    void Add(const Value& value)
    {
        // Counts values that found no room among the candidates too, so percentages are of all the
        // packs seen.
        ++mSeen;
        // Compares with the value's own operator==. Time codes that differ in the drop-frame flag
        // alone share a candidate, which keeps the flag of the first one added.
        const auto known = std::ranges::find(mCandidates, value, &Candidate::value);
        if (known != mCandidates.end()) {
            ++known->count;
        } else if (mCandidates.size() < mCapacity) {
            mCandidates.push_back({value, 1});
        }
    }

    // Rounds down: 20 percent of 14 votes is 2.
    uint32_t PercentOfVotes(uint32_t percent) const { return mSeen * percent / 100; }

    /// The earliest of the most frequent values, if it has at least `least` votes.
    std::optional<Value> GetWinner(uint32_t least) const
    {
        const auto best = std::ranges::max_element(mCandidates, {}, &Candidate::count);
        if (best == mCandidates.end() || best->count < least) {
            return std::nullopt;
        }
        return best->value;
    }

private:
    struct Candidate
    {
        Value value;
        uint32_t count;
    };

    size_t mCapacity;
    uint32_t mSeen = 0;
    std::vector<Candidate> mCandidates;
};

constexpr size_t kTimeCodeCandidates = 25;
constexpr size_t kRecordingCandidates = 10;

template <class Value>
std::optional<Value> GetRecordingWinner(const Vote<Value>& vote)
{
    // Two agreeing packs are the least that count: 5 votes would ask for 1, which is raised to 2,
    // while 60 votes ask for 12.
    return vote.GetWinner(std::max(2u, vote.PercentOfVotes(20)));
}

/// The meaning of the three display bits depends on the broadcast system.
std::optional<DVDisplayMode> ReadDisplayMode(std::span<const uint8_t, 5> pack)
{
    using enum DVDisplayMode;
    // Row is the low two bits of byte 3, column the low three of byte 2. Entries not listed are
    // empty optionals, so rows 2 and 3 give no mode. Column 2 is Squeezed in row 0 but
    // Letterbox14By9 in row 1.
    constexpr std::optional<DVDisplayMode> kModes[4][8] = {
        {Normal, Letterbox, Squeezed},
        {Normal, Letterbox14By9, Letterbox14By9, Letterbox, Letterbox, Letterbox, Squeezed14By9,
         Squeezed},
    };
    return kModes[pack[3] & 3][pack[2] & 7];
}

constexpr uint8_t kStandardPulldown = 8;
constexpr uint8_t kAdvancedPulldown = 12;

} // namespace

bool CDVFrame::Has525Lines() const
{
    return (mData[3] & 0x80) == 0;
}

uint32_t CDVFrame::GetSequenceCount() const
{
    // With a known size, whole sequences alone count: 120000 bytes give 10, and 11999 give 0, so
    // that the loops over sequences do not run.
    if (mSize == 0) {
        return Has525Lines() ? 10 : 12;
    }
    return mSize / kSequenceSize;
}

const uint8_t* CDVFrame::GetSequence(uint32_t index) const
{
    return mData + size_t{index} * kSequenceSize;
}

CDVFrame::Pack CDVFrame::GetSubcodePack(uint32_t sequence, uint32_t index) const
{
    // Packs lie 8 bytes apart, though a pack is 5 long. Index 7 is pack 1 of block 2, at byte 160
    // + 6 + 8 = 174 of the sequence.
    const uint8_t* block =
        GetSequence(sequence) + (kFirstSubcodeBlock + index / kSubcodePacksPerBlock) * kBlockSize;
    return Pack(block + 6 + 8 * (index % kSubcodePacksPerBlock), Pack::extent);
}

CDVFrame::Pack CDVFrame::GetVauxPack(uint32_t sequence, uint32_t index) const
{
    // VAUX packs follow each other without gaps. Index 40 is pack 10 of block 5, at byte 400 + 3 +
    // 50 = 453 of the sequence.
    const uint8_t* block =
        GetSequence(sequence) + (kFirstVauxBlock + index / kVauxPacksPerBlock) * kBlockSize;
    return Pack(block + 3 + Pack::extent * (index % kVauxPacksPerBlock), Pack::extent);
}

std::vector<CDVFrame::Pack> CDVFrame::FindSubcodePacks(uint8_t id) const
{
    std::vector<Pack> packs;
    for (uint32_t sequence = 0; sequence < GetSequenceCount(); ++sequence) {
        for (uint32_t index = 0; index < kSubcodePacks; ++index) {
            if (const Pack pack = GetSubcodePack(sequence, index); pack[0] == id) {
                packs.push_back(pack);
            }
        }
    }
    return packs;
}

std::optional<DVTimeCode> CDVFrame::GetTimeCode(bool lenient) const
{
    constexpr uint8_t kDropFrameBit = 0x40;
    Vote<DVTimeCode> vote(kTimeCodeCandidates);
    for (const Pack pack : FindSubcodePacks(kTimeCodePack)) {
        vote.Add({ReadTime(pack), Decimal(pack[1], 2), (pack[1] & kDropFrameBit) != 0});
    }
    // The winner needs one vote more than this. Of 120 packs the strict vote asks for 73 and the
    // lenient one for 25; of 12 packs they ask for 11 and 3.
    const uint32_t tooFew =
        lenient ? std::max(2u, vote.PercentOfVotes(20)) : std::max(10u, vote.PercentOfVotes(60));
    const auto code = vote.GetWinner(tooFew + 1);
    // A winner out of range means no time code; the runner-up is not tried.
    if (!code || *code == DVTimeCode{} || code->time.hours > 23 || code->time.minutes > 59 ||
        code->time.seconds > 59 || code->frames > 29) {
        return std::nullopt;
    }
    return code;
}

std::optional<DVTime> CDVFrame::GetRecordingTime() const
{
    Vote<DVTime> vote(kRecordingCandidates);
    for (const Pack pack : FindSubcodePacks(kRecordingTimePack)) {
        vote.Add(ReadTime(pack));
    }
    return GetRecordingWinner(vote);
}

std::optional<DVDate> CDVFrame::GetRecordingDate() const
{
    Vote<DVDate> vote(kRecordingCandidates);
    for (const Pack pack : FindSubcodePacks(kRecordingDatePack)) {
        // One unset field discards the whole date. Such packs are left out before the vote, so
        // they neither take up a candidate nor raise the 20 percent threshold.
        const bool isUnset = pack[4] == 0xFF || pack[3] == 0x1F || pack[2] == 0x3F;
        if (!isUnset) {
            // Every year counts from 2000, as in the dates that hosts have stored.
            vote.Add({Decimal(pack[2], 2), Decimal(pack[3], 1), 2000 + Decimal(pack[4], 3)});
        }
    }
    return GetRecordingWinner(vote);
}

std::optional<DVDisplayMode> CDVFrame::GetDisplayMode() const
{
    constexpr uint32_t kPackInOddSequences = 1;
    // This is index 40, the eleventh pack of the third VAUX block.
    constexpr uint32_t kPackInEvenSequences = 2 * kVauxPacksPerBlock + 10;

    std::array<uint32_t, 5> counts{};
    for (uint32_t sequence = 0; sequence < GetSequenceCount(); ++sequence) {
        const Pack pack =
            GetVauxPack(sequence, sequence % 2 ? kPackInOddSequences : kPackInEvenSequences);
        if (const auto mode = ReadDisplayMode(pack); mode && pack[0] == kSourceControlPack) {
            ++counts[size_t(*mode)];
        }
    }
    // Each index is the enumerator's number, so the array must have as many entries as
    // DVDisplayMode. Equal counts go to the lower number, and the test for 0 keeps "no pack found"
    // apart from Normal.
    const auto best = std::ranges::max_element(counts);
    return *best > 0 ? std::optional(DVDisplayMode(best - counts.begin())) : std::nullopt;
}

std::optional<CDVFrame::Pack> CDVFrame::FindPulldownPack() const
{
    constexpr uint8_t k24FramesASecond = 0x24;
    for (uint32_t sequence = 0; sequence < GetSequenceCount(); ++sequence) {
        for (uint32_t index = 0; index < kVauxPacks; ++index) {
            const Pack pack = GetVauxPack(sequence, index);
            const int kind = pack[1] >> 4;
            // There is no vote here: the first fitting pack ends the search. Get24pInfo and
            // GetPulldownPhase each search again, and so read the same pack.
            if (pack[0] == kBinaryGroupPack && pack[2] == k24FramesASecond &&
                (kind == kStandardPulldown || kind == kAdvancedPulldown)) {
                return pack;
            }
        }
    }
    return std::nullopt;
}

bool CDVFrame::Get24pInfo(bool& advanced) const
{
    const auto pack = FindPulldownPack();
    // Written in either case, and false without a pack.
    advanced = pack && (*pack)[1] >> 4 == kAdvancedPulldown;
    return pack.has_value();
}

uint32_t CDVFrame::GetPulldownPhase() const
{
    const auto pack = FindPulldownPack();
    // 0 is also a real phase, so it says nothing unless Get24pInfo returned true. The byte is
    // passed on as it is, and GetDVPulldownCode checks its range.
    return pack ? (*pack)[3] : 0;
}
