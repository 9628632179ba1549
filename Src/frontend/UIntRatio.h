// A ratio of two unsigned numbers that compares with a tolerance, so that 2997/100 is 30000/1001.
#pragma once

#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>

class UIntRatio
{
public:
    constexpr UIntRatio() = default;
    constexpr UIntRatio(uint32_t num, uint32_t den) : mNum(num), mDen(den) {}

    void Get(uint32_t& num, uint32_t& den) const
    {
        num = mNum;
        den = mDen;
    }

    void Set(uint32_t num, uint32_t den) { *this = {num, den}; }

    constexpr uint32_t Numerator() const { return mNum; }
    constexpr uint32_t Denominator() const { return mDen; }

    /// The largest finite double when the denominator is 0.
    constexpr double ToDouble() const
    {
        return mDen != 0 ? double(mNum) / mDen : std::numeric_limits<double>::max();
    }

    /// Zero equals only zero, and a zero denominator only another.
    bool operator==(const UIntRatio& other) const
    {
        if (mNum == 0 || other.mNum == 0) {
            return mNum == other.mNum;
        }
        if (mDen == 0 || other.mDen == 0) {
            return mDen == other.mDen;
        }
        return std::abs(ToDouble() - other.ToDouble()) < kTolerance;
    }

    std::partial_ordering operator<=>(const UIntRatio& other) const
    {
        if (*this == other) {
            return std::partial_ordering::equivalent;
        }
        // 0/0 and 5/0 have the same value, yet neither is equal to the other nor below it.
        return ToDouble() == other.ToDouble() ? std::partial_ordering::unordered
                                              : ToDouble() <=> other.ToDouble();
    }

private:
    static constexpr double kTolerance = 0.001;

    uint32_t mNum = 1;
    uint32_t mDen = 1;
};
