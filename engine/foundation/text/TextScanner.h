// Cursors over the text of a data file. They follow the C library's scanning rules, but know no
// locale, copy nothing and never read past their text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace Kestrine {

class LineReader
{
public:
    explicit LineReader(std::string_view text) : mRest(text) {}

    /// The next line that is not blank, trimmed. CR and LF both end a line.
    std::optional<std::string_view> Next();
    std::string_view Rest() const { return mRest; }

private:
    /// Where the next `c` stands at or after the start of the rest, or the end of the text.
    const char* FindNext(char c, const char*& found) const;

    std::string_view mRest;
    /// The last finds of each line end, kept while they lie ahead: a text of CRs alone, or of LFs
    /// alone, is then searched once for the other.
    const char* mLineFeed = nullptr;
    const char* mReturn = nullptr;
};

/// Every operation skips white space first and answers whether it matched. What follows a number
/// is left for the next operation, whatever it is.
class LineScanner
{
public:
    explicit LineScanner(std::string_view line) : mRest(line) {}

    /// Exactly this text.
    bool Expect(std::string_view literal);
    /// Up to the next white space.
    bool Read(std::string_view& word);
    /// A negative number, or one beyond 32 bits, does not match.
    bool Read(uint32_t& number);
    bool Read(float& number);
    bool ReadTriple(float* rgb) { return Read(rgb[0]) && Read(rgb[1]) && Read(rgb[2]); }
    /// Reads as many numbers as there are and fit; returns how many.
    size_t ReadSome(std::span<uint32_t> numbers);
    bool AtEnd();

private:
    void SkipSpace();
    void SkipSpaceAndPlus();

    std::string_view mRest;
};

} // namespace Kestrine
