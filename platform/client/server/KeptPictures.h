// Pictures that a run of the decoder gave on its way to the one asked for, kept for the picks that
// follow within a budget of bytes that the server states: a backward step through a GOP then
// decodes the GOP once, not once for each picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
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
    /// Keeps a reference to the picture at the place. When the budget is passed, the pictures
    /// that are not wanted go first, those farthest from `near` (the place that the decoder
    /// is heading for) before the others; then the wanted ones that are asked for last.
    void Keep(int32_t place, const AVFrame& picture, int32_t near);
    void Clear();

    size_t GetBytes() const { return mBytes; }
    size_t GetCount() const { return mPictures.size(); }

private:
    struct Kept
    {
        AVFrame* picture = nullptr;
        size_t bytes = 0;
    };
    /// The lower, the longer the picture stays.
    int64_t Rank(int32_t place, int32_t near) const;
    void Drop(std::map<int32_t, Kept>::iterator kept);

    const size_t mBudget;
    size_t mBytes = 0;
    std::map<int32_t, Kept> mPictures;
    /// Place to its turn among the picks to come.
    std::map<int32_t, int32_t> mWanted;
    bool mBackwards = false;
};

} // namespace LobrinServer
