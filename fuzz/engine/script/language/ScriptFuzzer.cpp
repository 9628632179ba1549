// Compiles and runs any text as a script, and as an expression.
#include "engine/script/language/CUlScriptParser.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The copy ends in a null character, which the raw bytes need not do. As c_str() is passed on,
    // text after an embedded null is not compiled.
    const std::string text(data, data + size);
    const Script::EntryPoint succeed = [](double*, char*) { return true; };
    CUlScriptParser parser;
    // Keeps a script that loops from holding up the run.
    parser.SetStepLimit(10'000);
    parser.DefineVariable("in", nullptr, 0.25);
    parser.RegisterFunction("f", succeed, 0, true);
    parser.RegisterFunction("g", succeed, 0, false);
    parser.RegisterFunction("h.i", succeed, 2, false);

    char message[CUlScriptParser::kErrorTextSize];
    uint32_t position = 0;
    // A copy of the parser executes, so copying a compiled script is covered too.
    if (parser.Compile(text.c_str(), &position, message))
        CUlScriptParser(parser).Execute(message);
    // The position may equal the size, which is the end of the text, but not pass it.
    if (position > size)
        std::abort();
    double value = 0;
    parser.EvaluateExpression(text.c_str(), &value, &position);
    return 0;
}
