// A lookup table with the script and the parameters that it reads.
#pragma once

#include "engine/look/grading/model/CUlShaderParamStorage.h"
#include "engine/script/language/CUlScriptParser.h"
#include "engine/script/lookup/CUlShaderLookupTable.h"

struct LookupFixture
{
    using Kind = CUlShaderLookupTable::EFunction;
    using Vector = std::array<double, 3>;

    /// Defines the variables v0, v1, ... and gives their list.
    CUlString Define(const std::vector<Vector>& values)
    {
        CUlString list;
        for (uint32_t i = 0; i < values.size(); ++i) {
            const CUlString name = "v" + CUlString::FromUInt(i);
            for (int c = 0; c < 3; ++c)
                script.DefineVariable(name + '.' + "xyz"[c], nullptr, values[i][c]);
            list += name + ",";
        }
        return list;
    }

    void Update() { table.Update(&script, &parameters, "Curve"); }
    float At(uint32_t row, uint32_t component, uint32_t entry) const
    {
        return table.GetData()[row * 4096 + entry * 4 + component];
    }

    CUlScriptParser script;
    Kestrine::CUlShaderParamStorage parameters;
    CUlShaderLookupTable table{3};
};
