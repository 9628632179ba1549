/*
 * Raises a big integer to one or more powers modulo a number, and supplies the products this
 * needs. For an odd modulus, PowerMany converts the base to Montgomery form, runs
 * PowerSlidingWindow there and converts the results back; an even one uses plain remainders. The
 * window code reaches its products through virtual methods, so it serves both forms, with the base
 * already in internal form. Exponents are read from the low end, which lets one chain of squarings
 * feed a separate slider for each exponent.
 */
#include "engine/foundation/bigint/CUlModularArithmetic.h"

#include "engine/foundation/bigint/WordArithmetic.h"

#include <algorithm>
#include <array>
#include <stdexcept>

using WordArithmetic::Widened;
using WordArithmetic::Words;

namespace {

/// The longest exponents, in bits, for windows of 1, 2, 3... bits.
constexpr std::array<uint32_t, 6> kWindowLimits = {17, 24, 70, 197, 539, 1434};

/// Walks one exponent from its low end in windows that start at a set bit.
struct SWindowSlider
{
    SWindowSlider(const CUlHugeInteger& value, const CUlHugeInteger& one)
        : exponent(value), bitCount(value.GetBitCount())
    {
        // Finds the first limit not below the bit count: 17 bits give a window of 1, 18 give 2,
        // and more than 1434 give 7. Windows have odd values, so half as many buckets suffice;
        // each starts at one and changes nothing if unused.
        const auto limit = std::lower_bound(kWindowLimits.begin(), kWindowLimits.end(), bitCount);
        windowSize = 1 + static_cast<uint32_t>(limit - kWindowLimits.begin());
        buckets.assign(size_t{1} << (windowSize - 1), one);
        FindWindow(0);
    }

    bool IsFinished() const { return windowStart >= bitCount; }

    void FindWindow(uint32_t from)
    {
        for (windowStart = from; !IsFinished() && !exponent.GetBit(windowStart);)
            ++windowStart;
    }

    /// `power` is the base to the power of 2^windowStart.
    void TakeWindow(const CUlModularArithmetic& ring, const CUlHugeInteger& power)
    {
        // The window starts at a set bit, so its value is odd and halving gives the bucket: 5 goes
        // to bucket 2. Bits past the top of the exponent read as zero.
        CUlHugeInteger& bucket = buckets[exponent.GetBits(windowStart, windowSize) / 2];
        bucket = ring.Multiply(bucket, power);
        FindWindow(windowStart + windowSize);
    }

    /// The product of every bucket k to the power of 2k + 1.
    CUlHugeInteger Combine(const CUlModularArithmetic& ring) const
    {
        // Bucket k enters `weighted` once on each turn from k down to 1, so k times in all.
        // Squaring makes that 2k, and the last product adds the missing one. Bucket 3 thus gets
        // the power 6 + 1 = 7.
        CUlHugeInteger fromTop = ring.GetOne(), weighted = fromTop;
        for (size_t k = buckets.size() - 1; k > 0; --k) {
            fromTop = ring.Multiply(fromTop, buckets[k]);
            weighted = ring.Multiply(weighted, fromTop);
        }
        return ring.Multiply(ring.Square(weighted), ring.Multiply(fromTop, buckets[0]));
    }

    // A reference, so the exponent must outlive the slider.
    const CUlHugeInteger& exponent;
    uint32_t bitCount;
    uint32_t windowSize;
    uint32_t windowStart;
    std::vector<CUlHugeInteger> buckets; ///< Bucket k collects the windows of value 2k + 1.
};

} // namespace

CUlHugeInteger CUlModularArithmetic::Multiply(const CUlHugeInteger& a,
                                              const CUlHugeInteger& b) const
{
    return a * b % mModulus;
}

CUlHugeInteger CUlModularArithmetic::Power(const CUlHugeInteger& base,
                                           const CUlHugeInteger& exponent) const
{
    return PowerMany(base, {&exponent, 1}).front();
}

std::vector<CUlHugeInteger>
CUlModularArithmetic::PowerMany(const CUlHugeInteger& base,
                                std::span<const CUlHugeInteger> exponents) const
{
    // An even modulus has no inverse modulo a power of two, which the Montgomery form needs.
    if (mModulus.IsEven())
        return PowerSlidingWindow(base, exponents);

    const CUlMontgomeryRepresentation montgomery(mModulus);
    std::vector<CUlHugeInteger> powers =
        montgomery.PowerSlidingWindow(montgomery.ToInternal(base), exponents);
    for (CUlHugeInteger& power : powers)
        power = montgomery.FromInternal(power);
    return powers;
}

std::vector<CUlHugeInteger>
CUlModularArithmetic::PowerSlidingWindow(const CUlHugeInteger& base,
                                         std::span<const CUlHugeInteger> exponents) const
{
    std::vector<SWindowSlider> sliders;
    for (const CUlHugeInteger& exponent : exponents)
        sliders.emplace_back(exponent, GetOne());

    const auto isFinished = [](const SWindowSlider& slider) { return slider.IsFinished(); };
    CUlHugeInteger power = base;
    // At each bit, `power` is the base to the power of 2^bit. Squaring at the start of a turn
    // avoids one after the last window. For exponent 5 the single bucket takes the base at bit 0
    // and its fourth power at bit 2. A zero exponent is finished at once and gives one.
    for (uint32_t bit = 0; !std::all_of(sliders.begin(), sliders.end(), isFinished); ++bit) {
        if (bit > 0)
            power = Square(power);
        for (SWindowSlider& slider : sliders) {
            if (!slider.IsFinished() && slider.windowStart == bit)
                slider.TakeWindow(*this, power);
        }
    }

    std::vector<CUlHugeInteger> results;
    for (const SWindowSlider& slider : sliders) {
        results.push_back(slider.Combine(*this));
        // The windows used the magnitude's bits, so the inverse is still to be taken.
        // InverseModulo expects an ordinary remainder, hence the way out of the internal form and
        // back.
        if (slider.exponent.IsNegative())
            results.back() = ToInternal(FromInternal(results.back()).InverseModulo(mModulus));
    }
    return results;
}

// The modulus is padded to its allocated size, a power of two, because the inversion and the low
// products split their operands in halves. The inverse takes its length from `mModulusWords`,
// which must be declared first.
CUlMontgomeryRepresentation::CUlMontgomeryRepresentation(const CUlHugeInteger& modulus)
    : CUlModularArithmetic(modulus),
      mModulusWords(Widened(modulus.GetWords(), GetModulus().GetSize())),
      mInverse(Widened({}, mModulusWords.size()))
{
    if (modulus.IsEven())
        throw std::invalid_argument("CUlMontgomeryRepresentation: the modulus is even.");
    WordArithmetic::InvertModuloPowerOfTwo(mInverse, mModulusWords);
}

CUlHugeInteger CUlMontgomeryRepresentation::ToInternal(const CUlHugeInteger& a) const
{
    return (a << GetModulus().GetSize() * WordArithmetic::kWordBits) % GetModulus();
}

CUlHugeInteger CUlMontgomeryRepresentation::Multiply(const CUlHugeInteger& a,
                                                     const CUlHugeInteger& b) const
{
    // The product of a R and b R holds R twice; the reduction removes one.
    return Reduce(a * b);
}

std::vector<CUlHugeInteger>
CUlMontgomeryRepresentation::PowerMany(const CUlHugeInteger& base,
                                       std::span<const CUlHugeInteger> exponents) const
{
    // The base is already in internal form here. The inherited method would convert it a second
    // time.
    return PowerSlidingWindow(base, exponents);
}

CUlHugeInteger CUlMontgomeryRepresentation::Reduce(const CUlHugeInteger& a) const
{
    // One correction at the end is enough only for values from 0 to below modulus times R.
    const size_t size = mModulusWords.size();
    // The limit keeps the start of the subspan within a short value. Upper words not below the
    // modulus mean a value of at least modulus times R; its remainder passes this test, so the
    // call repeats once at most.
    const auto upperWords = a.GetWords().subspan(std::min<size_t>(size, a.GetWordCount()));
    if (a.IsNegative() || WordArithmetic::Compare(upperWords, mModulusWords) >= 0)
        return Reduce(a % GetModulus());

    // The multiple of the modulus that has the same lower half as a: their difference divides by R.
    std::vector<uint32_t> value = Widened(a.GetWords(), 2 * size);
    std::vector<uint32_t> factor = Widened({}, size), multiple = Widened({}, 2 * size);
    WordArithmetic::MultiplyLow(factor, Words(value).first(size), mInverse);
    WordArithmetic::Multiply(multiple, factor, mModulusWords);

    // The lower halves are equal and cancel without a borrow, so the upper halves suffice. With R
    // = 16, modulus 7 and a = 20, the inverse is 7, the factor 12 and the multiple 84. The upper
    // halves give 1 - 5 = -4, and adding 7 gives 3.
    const Words result = Words(value).last(size);
    if (WordArithmetic::Subtract(result, Words(multiple).last(size)))
        WordArithmetic::Add(result, mModulusWords);
    return CUlHugeInteger::FromWords(result);
}
