// Tokenising must cost the token, not the rest of the text.
#include "bench/support/Compare.h"
#include "engine/foundation/text/CUlString.h"

#include <benchmark/benchmark.h>

#include <sstream>

namespace {

// The modulo keeps the number at six digits, so each row is 25 bytes and 1 << 17 rows make 3276800
// bytes, about 3 MiB.
CUlString MakeTable(uint32_t rows)
{
    CUlString text;
    for (uint32_t row = 0; row < rows; ++row)
        text += "0.123456 0.654321 " + CUlString::FromUInt(100000 + row % 1000) + '\n';
    return text;
}

// Takes the text by value: extraction works on the copy, the caller's text serves the next run,
// and the copy is part of the time.
void Tokenise(CUlString text)
{
    for (CUlString token; text.ExtractToken(" \n", token, true);)
        benchmark::DoNotOptimize(token.GetText());
}

constexpr uint32_t kRows = 1 << 17;

COMPARISON("Tokenise 3 MiB as one text", "as 64 texts", 0.8)
{
    constexpr uint32_t kPieces = 64;
    const CUlString whole = MakeTable(kRows);
    // 131072 / 64 = 2048 rows, so both sides extract equally many tokens. If a token's cost grew
    // with the text left after it, the single text would fall behind.
    const CUlString piece = MakeTable(kRows / kPieces);
    return Bench::Race([&] { Tokenise(whole); },
                       [&] {
                           for (uint32_t i = 0; i < kPieces; ++i)
                               Tokenise(piece);
                       });
}

COMPARISON("Tokenise 3 MiB", "std::istringstream", 0)
{
    const CUlString text = MakeTable(kRows);
    return Bench::Race([&] { Tokenise(text); },
                       [&] {
                           std::istringstream stream(text.GetText());
                           for (std::string token; stream >> token;)
                               benchmark::DoNotOptimize(token.data());
                       });
}

} // namespace
