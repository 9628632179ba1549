// Pictures that a run of the decoder gave on its way to the one asked for, kept for the picks that
// follow within a budget of bytes that the server states: a backward step through a GOP then
// decodes the GOP once, not once for each picture.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

struct AVFrame;

namespace LobrinServer {

class KeptPictures
{
public:
    /// The most that the kept pictures' buffers take, some 30 pictures of 1080p 4:2:0, unless
    /// fewer than kLeastCount pictures take more: the frames that the client announces at UHD.
    static constexpr size_t kBudget = size_t{96} << 20;
    static constexpr size_t kLeastCount = 16;

    explicit KeptPictures(size_t budget = kBudget) : mBudget(budget) {}
    ~KeptPictures();
    KeptPictures(const KeptPictures&) = delete;
    KeptPictures& operator=(const KeptPictures&) = delete;

    /// The picture at the place, or null; valid until the next change.
    const AVFrame* Find(int32_t place) const;
    /// The places of the picks to come, in the order in which they are asked for: they are kept
    /// before any other, the nearest pick first.
    void SetWanted(const std::vector<int32_t>& places);
    bool IsWanted(int32_t place) const { return mWanted.contains(place); }
    /// Whether the picks go backwards: of the pictures that are not wanted, those before the
    /// place that the decoder heads for then stay before those after it, which play has passed.
    void SetBackwards(bool backwards) { mBackwards = backwards; }
    /// Whether the picks go back and forth, as in a shuffle: of the pictures that are not wanted,
    /// those not asked for yet then stay before those that were, and those that cost more to
    /// decode again before those that cost less, whatever their distance from `near`.
    void SetScattered(bool scattered) { mScattered = scattered; }
    /// The place was asked for.
    void NoteAsked(int32_t place) { mAsked.insert(place); }
    /// Keeps a reference to the picture at the place. When the budget is passed, the pictures
    /// that are not wanted go first, those farthest from `near` (the place that the decoder
    /// is heading for) before the others; then the wanted ones that are asked for last. `cost` is
    /// that of decoding the picture again, in pictures decoded before it from its start.
    void Keep(int32_t place, const AVFrame& picture, int32_t near, int32_t cost = 0);
    void Clear();

    /// Whether the budget holds as many pictures as those kept are on average; true while none is.
    bool HasRoomFor(size_t count) const
    {
        return mPictures.empty() ||
               mBudget / std::max<size_t>(mBytes / mPictures.size(), 1) >= count;
    }
    size_t GetBytes() const { return mBytes; }
    size_t GetCount() const { return mPictures.size(); }

private:
    struct Kept
    {
        AVFrame* picture = nullptr;
        size_t bytes = 0;
        int32_t cost = 0;
    };
    /// The lower, the longer the picture stays.
    int64_t Rank(int32_t place, const Kept& kept, int32_t near) const;
    void Drop(std::map<int32_t, Kept>::iterator kept);

    const size_t mBudget;
    size_t mBytes = 0;
    std::map<int32_t, Kept> mPictures;
    /// Place to its turn among the picks to come.
    std::map<int32_t, int32_t> mWanted;
    bool mBackwards = false;
    bool mScattered = false;
    std::set<int32_t> mAsked;
};

} // namespace LobrinServer
