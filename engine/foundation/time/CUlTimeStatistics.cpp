/*
 * Keeps the latest durations as whole nanoseconds in a ring buffer. The figures and the report
 * scan the stored samples on each call, so AddSample has no totals to maintain. There is no lock,
 * so threads that share an object must take turns.
 */
#include "engine/foundation/time/CUlTimeStatistics.h"

#include "engine/foundation/time/CUlDateTime.h"

#include <algorithm>
#include <numeric>

// At least 1, as AddSample takes the write index modulo the capacity.
CUlTimeStatistics::CUlTimeStatistics(const CUlString& name, uint32_t capacity)
    : mName(name), mCapacity(std::max(capacity, 1u))
{}

uint64_t CUlTimeStatistics::SecondsToNanoseconds(double seconds)
{
    const double nanoseconds = seconds * 1e9;
    // Casting a double that is out of range is undefined, hence both tests; NaN fails both and
    // gives 0.
    if (nanoseconds >= 0x1p64)
        return UINT64_MAX;
    return nanoseconds > 0 ? static_cast<uint64_t>(nanoseconds) : 0;
}

void CUlTimeStatistics::AddSample(double seconds)
{
    // Until the buffer is full, the slot added is the one at mWriteIndex; after that, the index
    // points at the oldest sample.
    if (GetCount() < mCapacity)
        mSamples.emplace_back();
    mSamples[mWriteIndex] = SecondsToNanoseconds(seconds);
    mWriteIndex = (mWriteIndex + 1) % mCapacity;
}

double CUlTimeStatistics::GetSampleMs(uint32_t index) const
{
    return index < GetCount() ? NanosecondsToMs(mSamples[index]) : 0;
}

uint64_t CUlTimeStatistics::GetMinimum() const
{
    return mSamples.empty() ? 0 : *std::min_element(mSamples.begin(), mSamples.end());
}

uint64_t CUlTimeStatistics::GetAverage() const
{
    // Summed in 128 bits, since two saturated samples already overflow 64.
    const __uint128_t sum = std::accumulate(mSamples.begin(), mSamples.end(), __uint128_t{0});
    return mSamples.empty() ? 0 : static_cast<uint64_t>(sum / mSamples.size());
}

uint64_t CUlTimeStatistics::GetMaximum() const
{
    return mSamples.empty() ? 0 : *std::max_element(mSamples.begin(), mSamples.end());
}

bool CUlTimeStatistics::WriteReport(const CUlString& path) const
{
    constexpr uint32_t kDigits = 15;
    const auto number = [](double value) {
        return CUlString::FromDouble(value, kDigits, false, true);
    };
    // Read once, so that date and time belong to the same moment.
    const CUlDateTime now = CUlDateTime::Now();

    CUlString report = mName + "\n" + now.GetLocalDateText() + "\n" + now.GetLocalTimeText() + "\n";
    report += "\nAll values in milliseconds\n";
    report += "Min:     " + number(GetMinimumMs()) + "\n";
    report += "Ave:     " + number(GetAverageMs()) + "\n";
    report += "Max:     " + number(GetMaximumMs()) + "\n";
    report += "Samples: " + CUlString::FromUInt(GetCount()) + "\n";
    report += "\n<---BEGIN SAMPLES--->\n";
    for (const uint64_t sample : mSamples)
        report += number(NanosecondsToMs(sample)) + "ms\n";
    report += "<---END SAMPLES--->\n";
    return report.SaveToFile(path, false);
}
