// The base of the lookup functions: which columns of a table one fills, and from which variables.
#pragma once

#include "engine/script/lookup/CUlShaderLookupTable.h"

#include <cmath>

class CUlShaderLookupTable::CFunction
{
public:
    using Parameters = Kestrine::CUlShaderParamStorage;

    virtual ~CFunction() = default;

    /// Fills the function's columns. With too few variables it writes nothing.
    virtual void Compute(float* table, const Parameters* parameters,
                         const CUlString& name) const = 0;
    virtual std::unique_ptr<CFunction> Clone() const = 0;
    /// Tells the script how the passes are to continue the columns beyond 0 and 1. A function
    /// without variables writes nothing.
    virtual void WriteRange(const float* /*table*/, CUlScriptParser* /*script*/) const {}

    /// Reads the variables again, and the texts of the parameters of the same names. True when
    /// anything changed.
    bool RefreshVariables(const Parameters* parameters, const CUlScriptParser* script);
    uint32_t GetHighestRow() const { return mHighestRow; }

    /// Reads a list like "0r,0g,2a". A cell's code is the index of its column's first float; cells
    /// that the list lacks are 0.
    static void ParseCells(CUlString text, std::span<uint32_t> cells, uint32_t& highestRow);

protected:
    static constexpr uint32_t kLast = kWidth - 1;
    /// A control this close to its neutral value is off.
    static constexpr double kNeutralTolerance = 1e-9;

    /// One component of one row, indexed by entry.
    template <class Float>
    struct SColumn
    {
        Float& operator[](uint32_t entry) const { return first[entry * kComponents]; }
        Float* first;
    };

    CFunction(const CUlString& cells, size_t cellCount, CUlString variables);
    CFunction(const CFunction&) = default;

    /// The input value that an entry stands for.
    static constexpr double Input(uint32_t entry) { return entry / double{kLast}; }
    static bool Differs(double a, double b) { return std::abs(a - b) > kNeutralTolerance; }

    template <class Float>
    SColumn<Float> Column(Float* table, size_t cell) const
    {
        return {table + mCells[cell]};
    }
    bool HasVariables(size_t count) const { return mVariables.size() >= count; }
    double Value(size_t variable, size_t component = 0) const
    {
        return mVariables[variable].value[component];
    }
    /// Where the first variable is a mode: whether highlights may exceed 1, without a shoulder.
    bool IsHighRange() const;

private:
    struct SVariable
    {
        CUlString name;
        std::array<double, kComponents> value{DBL_MAX, DBL_MAX, DBL_MAX, DBL_MAX};
        CUlString text = "#";
    };

    uint32_t mHighestRow = 0;
    std::vector<SVariable> mVariables;
    std::vector<uint32_t> mCells;
};
