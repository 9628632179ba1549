// Takes any text as a shader template, as far as a renderer does, and lays its markup out.
#include "engine/framebuffer/simple/CUlSimpleFrameBuffer.h"
#include "engine/look/grading/model/CUlShaderParamStorage.h"
#include "engine/script/templates/CUlSimpleTemplateParser.h"

// Parsing fills the members of one SCachedTemplate, which the later steps read. Its script runs
// before the passes and the lookup tables are evaluated, as both are handed that script.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CUlSimpleTemplateParser parser;
    CUlSimpleTemplateParser::SCachedTemplate parsed;
    Kestrine::CUlShaderParamStorage parameters;
    parsed.script.SetStepLimit(10'000);
    parser.Parse(std::string(data, data + size), &parameters, &parsed.textures,
                 &parsed.lookupTables, &parsed.script, &parsed.passes, &parsed.minPixelSize);
    parsed.script.Execute();
    EvaluateConditionalText(parsed.passes, &parsed.script);
    for (const auto& entry : parsed.lookupTables) {
        CUlShaderLookupTable table(*entry.item);
        table.Update(&parsed.script, &parameters, entry.name);
        std::array<float, 4> rgba;
        table.Sample(table.GetRowCount() - 1, parsed.minPixelSize, rgba);
    }

    // The size's parity picks the flag, so the same input repeats the same run.
    CUlSimpleFrameBuffer target(size % 2 != 0);
    target.Allocate(8, 8, 4, true);
    // Read as edges, both rectangles measure 301 by 99 (294 + 7 and 102 - 3), far more than the 8
    // by 8 target. The second also starts left of it, so drawing has to stay within the buffer.
    for (const CUlRect& rect : {CUlRect{0, 0, 301, 99}, CUlRect{-7, 3, 294, 102}})
        parser.Render(target, rect, nullptr, nullptr, false, true);
    return 0;
}
