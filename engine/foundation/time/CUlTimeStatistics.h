// The latest durations of something that repeats, with their minimum, average and maximum.
#pragma once

#include "engine/foundation/text/CUlString.h"

#include <vector>

class CUlTimeStatistics
{
public:
    /// Keeps `capacity` samples, at least one; a further sample replaces the oldest.
    CUlTimeStatistics(const CUlString& name, uint32_t capacity);
    virtual ~CUlTimeStatistics() = default;

    static double NanosecondsToMs(uint64_t nanoseconds) { return double(nanoseconds) / 1e6; }
    static double NanosecondsToSeconds(uint64_t nanoseconds) { return double(nanoseconds) / 1e9; }
    /// Saturates at both ends.
    static uint64_t SecondsToNanoseconds(double seconds);

    void AddSample(double seconds);

    CUlString GetName() const { return mName; }
    uint32_t GetCount() const { return static_cast<uint32_t>(mSamples.size()); }
    /// In the order of storage, not of arrival; 0 past the end.
    double GetSampleMs(uint32_t index) const;

    // In nanoseconds unless named otherwise; 0 without samples.
    uint64_t GetMinimum() const;
    uint64_t GetAverage() const;
    uint64_t GetMaximum() const;
    double GetMinimumMs() const { return NanosecondsToMs(GetMinimum()); }
    double GetAverageMs() const { return NanosecondsToMs(GetAverage()); }
    double GetMaximumMs() const { return NanosecondsToMs(GetMaximum()); }
    double GetMinimumSeconds() const { return NanosecondsToSeconds(GetMinimum()); }
    double GetAverageSeconds() const { return NanosecondsToSeconds(GetAverage()); }
    double GetMaximumSeconds() const { return NanosecondsToSeconds(GetMaximum()); }

    /// A text file with the figures and every sample.
    bool WriteReport(const CUlString& path) const;

private:
    CUlString mName;
    uint32_t mCapacity;
    uint32_t mWriteIndex = 0;
    std::vector<uint64_t> mSamples;
};
