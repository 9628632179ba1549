#include "engine/foundation/crypto/CUlMersenneTwister.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

constexpr uint32_t kSeedMultiplier = 29943829;
constexpr uint32_t kWarmUpBytes = 76;
constexpr std::array<uint64_t, 4> kMultipliers = {5115, 1776, 1492, 2111111111};

} // namespace

CUlMersenneTwister::CUlMersenneTwister(uint32_t seed)
{
    const auto nextSeed = [&seed] { return seed = seed * kSeedMultiplier - 1; };
    std::generate(mWords.begin(), mWords.end(), nextSeed);
    mCarry = nextSeed();
    Fill(nullptr, kWarmUpBytes);
}

uint32_t CUlMersenneTwister::NextWord()
{
    const uint64_t sum =
        std::inner_product(mWords.begin(), mWords.end(), kMultipliers.begin(), uint64_t{mCarry});
    mWords = {static_cast<uint32_t>(sum), mWords[0], mWords[1], mWords[2]};
    mCarry = static_cast<uint32_t>(sum >> 32);
    return mWords[0];
}

bool CUlMersenneTwister::Fill(uint8_t* bytes, uint32_t count)
{
    for (size_t done = 0; done < count; done += sizeof(uint32_t)) {
        const uint32_t word = NextWord();
        if (bytes)
            std::memcpy(bytes + done, &word, std::min(sizeof word, count - done));
    }
    return true;
}
