// Products and powers modulo a big integer. Operands and results are in the object's internal
// form, to and from which it converts.
#pragma once

#include "engine/foundation/bigint/CUlHugeInteger.h"

/// The internal form is the remainder itself.
class CUlModularArithmetic
{
public:
    explicit CUlModularArithmetic(const CUlHugeInteger& modulus) : mModulus(modulus.Abs()) {}
    virtual ~CUlModularArithmetic() = default;

    const CUlHugeInteger& GetModulus() const { return mModulus; }
    virtual bool IsMontgomery() const { return false; }
    virtual CUlHugeInteger ToInternal(const CUlHugeInteger& a) const { return a % mModulus; }
    virtual CUlHugeInteger FromInternal(const CUlHugeInteger& a) const { return a; }
    virtual CUlHugeInteger GetOne() const { return 1; }

    virtual CUlHugeInteger Multiply(const CUlHugeInteger& a, const CUlHugeInteger& b) const;
    CUlHugeInteger Square(const CUlHugeInteger& a) const { return Multiply(a, a); }
    /// A negative exponent gives the power of the inverse, or 0 when there is none.
    CUlHugeInteger Power(const CUlHugeInteger& base, const CUlHugeInteger& exponent) const;
    /// One power for each exponent; they share the squarings of the base.
    virtual std::vector<CUlHugeInteger> PowerMany(const CUlHugeInteger& base,
                                                  std::span<const CUlHugeInteger> exponents) const;
    /// The same, always with this object's own products.
    std::vector<CUlHugeInteger> PowerSlidingWindow(const CUlHugeInteger& base,
                                                   std::span<const CUlHugeInteger> exponents) const;

private:
    CUlHugeInteger mModulus;
};

/// The internal form of a is a R, where R is 2 to the number of bits allocated for the modulus.
/// Products then need no division.
class CUlMontgomeryRepresentation : public CUlModularArithmetic
{
public:
    /// Throws std::invalid_argument unless the modulus is odd.
    explicit CUlMontgomeryRepresentation(const CUlHugeInteger& modulus);

    bool IsMontgomery() const override { return true; }
    CUlHugeInteger ToInternal(const CUlHugeInteger& a) const override;
    CUlHugeInteger FromInternal(const CUlHugeInteger& a) const override { return Reduce(a); }
    CUlHugeInteger GetOne() const override { return ToInternal(1); }
    CUlHugeInteger Multiply(const CUlHugeInteger& a, const CUlHugeInteger& b) const override;
    std::vector<CUlHugeInteger> PowerMany(const CUlHugeInteger& base,
                                          std::span<const CUlHugeInteger> exponents) const override;

    /// a / R, modulo the modulus.
    CUlHugeInteger Reduce(const CUlHugeInteger& a) const;

private:
    std::vector<uint32_t> mModulusWords;
    std::vector<uint32_t> mInverse; ///< Of the modulus, modulo R.
};
