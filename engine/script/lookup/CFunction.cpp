/*
 * Keeps what the lookup functions have in common: the cells that one fills and the last values
 * seen of the variables that it reads. The constructor parses both lists, and RefreshVariables
 * later compares the stored values with the script's to tell whether the columns must be computed
 * again.
 */
#include "engine/script/lookup/CFunction.h"

#include "engine/look/grading/model/CUlShaderParamStorage.h"
#include "engine/script/language/CUlScriptParser.h"

namespace {

// The position in this list is the component's number, so "a" and "w" both give 3.
constexpr std::string_view kComponentLetters[] = {"RXrx", "GYgy", "BZbz", "AWaw"};
constexpr const char* kComponentSuffixes[] = {".x", ".y", ".z", ".w"};
constexpr double kModeTolerance = 1e-6;

/// Takes the component's letter off the end; without one the component is the first.
uint32_t TakeComponent(CUlString& cell)
{
    for (uint32_t component = 0; component < std::size(kComponentLetters); ++component) {
        if (IsOneOf(cell.GetLastChar(), kComponentLetters[component])) {
            cell.CutRight(1);
            return component;
        }
    }
    return 0;
}

} // namespace

CUlShaderLookupTable::CFunction::CFunction(const CUlString& cells, size_t cellCount,
                                           CUlString variables)
    : mCells(cellCount)
{
    for (CUlString name; variables.ExtractToken(",", name);)
        mVariables.push_back({name});
    ParseCells(cells, mCells, mHighestRow);
}

void CUlShaderLookupTable::CFunction::ParseCells(CUlString text, std::span<uint32_t> cells,
                                                 uint32_t& highestRow)
{
    highestRow = 0;
    for (uint32_t& cell : cells) {
        CUlString token;
        text.ExtractToken(",", token);
        token.Trim();
        const uint32_t component = TakeComponent(token);
        // Trimmed again because "2 a" leaves a blank behind once its letter is cut.
        token.Trim();
        const uint32_t row = token.GetUIntValue();
        // "2a" gives 2 * 4096 + 3 = 8195.
        cell = row * kFloatsPerRow + component;
        highestRow = std::max(highestRow, row);
    }
}

bool CUlShaderLookupTable::CFunction::RefreshVariables(const Parameters* parameters,
                                                       const CUlScriptParser* script)
{
    bool changed = false;
    for (SVariable& variable : mVariables) {
        for (uint32_t c = 0; c < kComponents; ++c) {
            const double value = script->GetVariable(variable.name + kComponentSuffixes[c]);
            // The stored value moves only when a difference counts, so small drifts add up until
            // they exceed the tolerance. The loop goes on after a change, to bring every variable
            // up to date.
            if (Differs(value, variable.value[c])) {
                variable.value[c] = value;
                changed = true;
            }
        }
        const CUlValue* stored = parameters->FindValue(variable.name);
        if (stored && !stored->GetString().EqualsNoCase(variable.text)) {
            variable.text = stored->GetString();
            changed = true;
        }
    }
    return changed;
}

bool CUlShaderLookupTable::CFunction::IsHighRange() const
{
    // Needs at least one variable; a negative mode counts as well.
    return std::abs(Value(0)) > kModeTolerance;
}
