// The engine's string: UTF-8 text handled as bytes, with its conversions to and from values and
// its path and markup utilities. Lengths, indices and case rules count bytes. A string never holds
// a NUL: whatever is copied in ends at the first one.
#pragma once

#include "engine/foundation/text/Ascii.h"

#include <cfloat>
#include <concepts>
#include <cstdarg>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CUlDateTime;

class CUlString
{
public:
    /// As a count: everything up to the end. As the start of a reverse search: the last byte.
    static constexpr uint32_t kAll = 0xFFFFFFFF;
    static constexpr int32_t kNotFound = -1;

    enum class ECompare
    {
        Exact,
        IgnoreCase,
        Path ///< Normalised, without a trailing backslash, ignoring case.
    };

    // Construction, assignment and storage (CUlString.cpp)

    CUlString() = default;
    /// At most `count` bytes; a null text gives the empty string.
    CUlString(const char* text, uint32_t count = kAll) { Append(text, count); }
    CUlString(std::string_view text) { Append(text); }
    CUlString(const std::string& text) { Append(text); }
    explicit CUlString(char c, uint32_t repeat = 1) : mBuffer(c ? repeat : 0, c) {}
    /// An empty string with room for `capacity` bytes.
    template <std::integral Count>
    explicit CUlString(Count capacity)
    {
        mBuffer.reserve(capacity);
    }
    CUlString(const CUlString& other) : mBuffer(other.View()) {}
    CUlString(CUlString&& other) noexcept { Swap(other); }
    CUlString& operator=(const CUlString& other);
    CUlString& operator=(CUlString&& other) noexcept;

    void Assign(const char* text, uint32_t count = kAll);
    void Assign(std::string_view text);
    void Append(const char* text, uint32_t count = kAll);
    void Append(std::string_view text);
    void Append(char c);
    CUlString& operator+=(const char* text);
    CUlString& operator+=(std::string_view text);
    CUlString& operator+=(char c);
    void Swap(CUlString& other) noexcept;
    void Empty();

    /// Makes room for `needed` bytes, the NUL included.
    void Reserve(uint32_t needed);
    /// The text, writable for `size` bytes until ReleaseBuffer.
    char* GetBuffer(uint32_t size);
    /// Ends the text at its first NUL and returns the length.
    uint32_t ReleaseBuffer();

    /// printf formatting, always with "." in numbers. The arguments may point into this string.
    [[gnu::format(printf, 2, 3)]] void Format(const char* format, ...);
    [[gnu::format(printf, 2, 0)]] void FormatV(const char* format, va_list arguments);

    const char* GetText() const { return mBuffer.c_str() + mStart; }
    uint32_t GetLength() const { return static_cast<uint32_t>(mBuffer.size() - mStart); }
    bool IsEmpty() const { return mBuffer.size() == mStart; }
    std::string_view View() const { return {GetText(), GetLength()}; }
    operator std::string_view() const { return View(); }
    /// 0 past the end.
    char GetAt(uint32_t index) const { return index < GetLength() ? GetText()[index] : '\0'; }
    /// Does nothing past the end.
    void SetAt(uint32_t index, char c);
    char GetFirstChar() const { return GetAt(0); }
    char GetLastChar() const { return GetAt(GetLength() - 1); }

    CUlString Mid(uint32_t start, uint32_t count = kAll) const;
    CUlString Left(uint32_t count) const { return Mid(0, count); }
    CUlString Right(uint32_t count) const;
    static CUlString Spaces(uint32_t count) { return CUlString(' ', count); }

    /// The CRC-32 register of the text, or of the upper-cased text.
    uint32_t GetHash(bool ignoreCase) const;

    // Searching and comparing (CUlStringSearch.cpp). An empty text is never found.

    int32_t Find(char c, uint32_t start = 0) const;
    int32_t Find(std::string_view text, uint32_t start = 0, bool caseSensitive = true) const;
    int32_t FindOneOf(std::string_view set, uint32_t start = 0) const;
    int32_t ReverseFind(char c, uint32_t start = kAll) const;
    int32_t ReverseFind(std::string_view text, uint32_t start = kAll,
                        bool caseSensitive = true) const;
    int32_t ReverseFindOneOf(std::string_view set, uint32_t start = kAll) const;
    bool Contains(char c, uint32_t start = 0) const { return Find(c, start) != kNotFound; }
    bool Contains(std::string_view text, uint32_t start = 0, bool caseSensitive = true) const;
    uint32_t Count(char c) const;

    /// With `numeric`, texts that differ only in their numbers are ordered by those numbers.
    int32_t Compare(const CUlString& other, ECompare mode, bool numeric = false) const;
    int32_t CompareText(std::string_view text) const;
    bool operator==(const CUlString& other) const { return View() == other.View(); }
    bool operator==(const char* text) const { return View() == (text ? text : ""); }
    bool operator==(std::string_view text) const { return View() == text; }
    bool operator==(const std::string& text) const { return View() == text; }
    bool operator<(const CUlString& other) const { return View() < other.View(); }
    bool EqualsNoCase(std::string_view text) const { return EqualIgnoringCase(View(), text); }
    /// An empty prefix or suffix matches only an empty string.
    bool StartsWith(std::string_view prefix, bool caseSensitive) const;
    bool EndsWith(std::string_view suffix, bool caseSensitive) const;
    /// Bytes outside ASCII are never members of the set.
    bool ConsistsOf(std::string_view set) const;
    /// Whether any pattern of a list separated by ";" or "," matches, ignoring case.
    bool MatchesWildcards(const CUlString& patterns) const;

    // Editing (CUlStringEditing.cpp)

    /// Costs nothing: no byte moves.
    void CutLeft(uint32_t count);
    void CutRight(uint32_t count);
    void Trim(std::string_view set = kWhiteSpace);
    /// Drops the double quotes at both ends, if both are there. A lone quote counts as both.
    void Unquote();
    bool RemovePrefix(std::string_view prefix, bool caseSensitive);
    void RemoveChars(std::string_view set);
    /// Like RemoveChars, but a letter goes in both cases.
    void EraseChars(std::string_view set);
    void EraseDigits();
    uint32_t ReplaceChar(char c, char replacement);
    /// Note that case is ignored unless asked for.
    bool Replace(std::string_view find, std::string_view replacement, bool caseSensitive = false);
    bool ReplaceFirst(std::string_view find, std::string_view replacement, bool caseSensitive);
    bool ReplaceLast(std::string_view find, std::string_view replacement, bool caseSensitive);
    /// Takes the first token and the delimiters around it off the front; false when none is left.
    /// Quotes and escape bytes protect a delimiter and stay in the token.
    bool ExtractToken(std::string_view delimiters, CUlString& token, bool quoteAware = false,
                      char escape = 0);
    void MakeUpper();
    void MakeLower();
    /// Gives each byte the case of the pattern's byte at its place, or of the pattern's last.
    void MatchCase(const CUlString& pattern);
    /// Removes every run of digits and appends its value to `numbers`.
    void ExtractNumbers(std::vector<uint32_t>& numbers);
    /// "shot_12" becomes "shot".
    void StripNumberSuffix(char separator);

    // UTF-16 and UTF-32 (Unicode.cpp). Malformed input ends the text.

    void AssignWide(const char16_t* text, uint32_t count = kAll);
    void AssignUTF32(const char32_t* text, uint32_t count = kAll);
    std::u16string ToWide() const;
    std::u32string ToUTF32() const;

    // Numbers (CUlStringNumbers.cpp). Set... replaces the text and returns its length. To... leaves
    // its output alone when it fails; ranges are inclusive.

    uint32_t SetInt(int32_t value) { return Take(FromInt(value)); }
    uint32_t SetUInt(uint32_t value) { return Take(FromUInt(value)); }
    uint32_t SetUInt8(uint8_t value) { return Take(FromUInt8(value)); }
    uint32_t SetInt64(int64_t value) { return Take(FromInt64(value)); }
    uint32_t SetUInt64(uint64_t value) { return Take(FromUInt64(value)); }
    uint32_t SetDouble(double value, uint32_t digits, bool stripLeadingZero, bool stripZeros);
    uint32_t SetBool(bool value) { return Take(FromBool(value)); }
    uint32_t SetIntPair(std::span<const int32_t, 2> v) { return Take(FromIntPair(v)); }
    uint32_t SetIntQuad(std::span<const int32_t, 4> v) { return Take(FromIntQuad(v)); }
    uint32_t SetDoublePair(std::span<const double, 2> v) { return Take(FromDoublePair(v)); }
    uint32_t SetDoubleTriple(std::span<const double, 3> v) { return Take(FromDoubleTriple(v)); }
    uint32_t SetFloatQuad(std::span<const float, 4> v) { return Take(FromFloatQuad(v)); }

    static CUlString FromInt(int32_t value) { return FromInt64(value); }
    static CUlString FromUInt(uint32_t value) { return FromUInt64(value); }
    static CUlString FromUInt8(uint8_t value) { return FromUInt64(value); }
    static CUlString FromInt64(int64_t value);
    static CUlString FromUInt64(uint64_t value);
    /// Fixed notation with `digits` decimals.
    static CUlString FromDouble(double value, uint32_t digits, bool stripLeadingZero,
                                bool stripZeros);
    static CUlString FromBool(bool value) { return value ? "1" : "0"; }
    static CUlString FromIntPair(std::span<const int32_t, 2> values);
    static CUlString FromIntQuad(std::span<const int32_t, 4> values);
    static CUlString FromDoublePair(std::span<const double, 2> values);
    static CUlString FromDoubleTriple(std::span<const double, 3> values);
    static CUlString FromFloatQuad(std::span<const float, 4> values);
    /// "007.50" becomes "7.5".
    void StripZeros();

    /// The whole text must be the number; white space may lead but not trail. A number beyond 32
    /// bits saturates before the range is tested, and ToUInt wraps a negative one.
    bool ToInt(int32_t& value, int32_t min = INT32_MIN, int32_t max = INT32_MAX) const;
    bool ToUInt(uint32_t& value, uint32_t min = 0, uint32_t max = UINT32_MAX) const;
    bool ToUInt8(uint8_t& value, uint8_t min = 0, uint8_t max = UINT8_MAX) const;
    bool ToDouble(double& value, double min = -DBL_MAX, double max = DBL_MAX) const;
    /// Lenient: whatever follows the digits is ignored, and a text without digits is 0.
    bool ToInt64(int64_t& value, int64_t min = INT64_MIN, int64_t max = INT64_MAX) const;
    bool ToUInt64(uint64_t& value, uint64_t min = 0, uint64_t max = UINT64_MAX) const;
    bool ToBool(bool& value) const;
    /// Comma-separated lists. The parts before one that fails stay stored.
    bool ToIntPair(std::span<int32_t, 2> values) const;
    bool ToIntQuad(std::span<int32_t, 4> values) const;
    bool ToDoublePair(std::span<double, 2> values) const;
    bool ToDoubleTriple(std::span<double, 3> values) const;

    /// Zero or false when the text does not convert.
    int32_t GetIntValue() const;
    uint32_t GetUIntValue() const;
    uint8_t GetUInt8Value() const;
    int64_t GetInt64Value() const;
    uint64_t GetUInt64Value() const;
    double GetDoubleValue() const;
    bool GetBoolValue() const;

    /// `address` is four bytes, or null to only test the text.
    bool ParseIPv4(uint8_t* address) const;
    /// The new length, or 0 when the text is no address.
    uint32_t NormalizeIPv4();

    // Colours (CUlStringColors.cpp): red in the lowest byte, alpha in the highest.

    uint32_t SetColor(uint32_t color) { return Take(FromColor(color)); }
    static CUlString FromColor(uint32_t color);
    /// Reads "r,g,b[,a]", byte text, a decimal value, or a name such as "dark red".
    bool ParseColor(uint32_t& color) const;
    /// Reads "grey[,alpha]" or "r,g,b[,a]".
    bool ParseFloatColor(std::span<float, 4> color) const;
    uint32_t GetColorValue() const;

    // Bytes as text (CUlStringBinary.cpp): hexadecimal, or "X" followed by 6-bit groups.

    uint32_t EncodeBinaryText(const void* bytes, uint32_t count, bool hex);
    /// The bytes in upper-case hexadecimal after the text, with no text of their own in between:
    /// a LUT's table may be hundreds of MiB of it.
    void AppendHexText(std::span<const uint8_t> bytes);
    /// The number of bytes encoded; 0 when the text is no byte text.
    uint32_t GetBinaryTextSize() const;
    bool IsBinaryText() const { return GetBinaryTextSize() != 0; }
    /// False when the text is no byte text or holds more than `size` bytes.
    bool DecodeBinaryText(void* bytes, uint32_t size) const;
    /// The same for a text that is not a CUlString, such as a view into a document.
    static uint32_t GetBinaryTextSize(std::string_view text);
    static bool DecodeBinaryText(std::string_view text, void* bytes, uint32_t size);

    // Dates (CUlStringDates.cpp)

    uint32_t SetDateTime(const CUlDateTime& time) { return Take(FromDateTime(time, false)); }
    static CUlString FromDateTime(const CUlDateTime& time, bool local);
    bool ToDateTime(CUlDateTime& time) const;

    // Files (CUlStringFiles.cpp)

    /// Unless `keepLineEnds`, every line end becomes "\n". A failure leaves the text alone.
    bool LoadFromFile(CUlString path, bool keepLineEnds);
    /// Unless `rawBytes`, every "\n" is written as "\r\n".
    bool SaveToFile(CUlString path, bool rawBytes) const;
    /// Both must be absolute and on one drive or share; else false and no change.
    bool MakeRelativePath(const CUlString& base);
    /// True when the text had no extension and got this one.
    bool AddDefaultExtension(const CUlString& extension);
    /// The extension with its dot, looking past a frame number: "clip.dpx.0001" gives ".dpx".
    void GetMediaExtension(CUlString& extension) const;

    // Paths and names (CUlStringPaths.cpp)

    /// Slashes become backslashes; "." and ".." folders are resolved, never above a root.
    void NormalizePath();
    bool IsPathInFolder(const CUlString& folder) const;
    void ReplaceCharsNotIn(std::string_view set, char replacement);
    /// A name holds ASCII letters, digits, "_", "-" and ".".
    void SanitizeName(char replacement);
    bool IsValidName() const;
    /// These keep UTF-8 sequences, drop invalid bytes and return the new length.
    uint32_t SanitizeFileName(char replacement);
    uint32_t SanitizePath(char replacement);
    bool IsValidFileName() const;
    bool IsValidPath() const;
    /// "shot_0012.dpx" gives "shot_%04i.dpx" and 12.
    void SplitFrameNumber(CUlString& pattern, uint32_t& number) const;
    /// "%04d" and its like become "#".
    void ReplaceFramePatterns();
    /// "%NAME%" becomes the variable's value.
    void ExpandEnvironmentVariables();

    // Markup and layout (CUlStringMarkup.cpp)

    /// Covers the ampersand, the double quote and the angle brackets, and no other entity.
    [[nodiscard]] CUlString EscapeXML() const;
    [[nodiscard]] CUlString UnescapeXML() const;
    /// Like EscapeXML, but double quotes stay.
    [[nodiscard]] CUlString EscapeHTML() const;
    /// Escapes the text and makes a paragraph of each line.
    void ToHTMLParagraphs();
    /// Cuts the first `<tag>...</tag>` out, with the blanks around it and its line end.
    bool ExtractElement(const CUlString& tag, CUlString* element);
    /// Puts blanks in front of the text and after every "\n".
    void Indent(uint32_t blanks);
    static constexpr uint32_t kLineEndLf = 1;
    static constexpr uint32_t kLineEndCrLf = 2;
    void NormalizeLineEnds(uint32_t style);
    /// Drops empty lines and ends each other one with "\n". True when there was a tab.
    bool ExpandTabs(uint32_t width);
    /// Turns a line of aligned columns into a comma-separated line.
    void WhitespaceToCommas();
    /// Leaves each token once, in hash order, followed by the whole delimiter text.
    void RemoveDuplicateTokens(const CUlString& delimiters);

private:
    std::span<char> Bytes() { return {mBuffer.data() + mStart, GetLength()}; }
    uint32_t Take(CUlString text);
    bool ReplaceAt(int32_t position, size_t count, std::string_view replacement);

    std::string mBuffer;
    size_t mStart = 0; ///< Bytes at the front of the buffer that CutLeft has dropped.
};

CUlString operator+(CUlString left, const CUlString& right);
CUlString operator+(CUlString left, const char* right);
CUlString operator+(CUlString left, char right);
CUlString operator+(const char* left, const CUlString& right);
CUlString operator+(char left, const CUlString& right);
std::ostream& operator<<(std::ostream& stream, const CUlString& text);

const CUlString& GetEmptyString();

void SetFloatColor(std::span<float, 4> color, float red, float green, float blue, float alpha);

/// "hh:mm:ss:ff" without frame dropping.
CUlString FramesToTimecodeText(double rate, uint32_t frames);

/// "_d<local date>_t<local time>" of this moment, fit for a file name.
CUlString MakeTimeStampName();
