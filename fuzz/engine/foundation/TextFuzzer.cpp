// Feeds one text to the XML reader and to every conversion and utility that meets outside text.
#include "engine/foundation/text/CUlLocalization.h"
#include "engine/foundation/text/CommandLine.h"
#include "engine/foundation/time/CUlDateTime.h"
#include "engine/foundation/time/CUlTimeCode.h"
#include "engine/foundation/xml/XMLReading.h"

#include <cmath>
#include <cstdlib>

namespace {

// Aborts whether or not NDEBUG is set, unlike assert, and the fuzzer records the abort as a crash.
void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// Malformed text is an expected result here, not a failure: the parse error is caught and
// formatted while the reader it refers to still exists.
void ReadDocument(const CUlString& text)
{
    CUlXMLFile xml;
    xml.Open(text, false);
    try {
        // Walks two levels of elements by callback and skips whatever lies deeper, so both ways
        // past an element are used.
        ForEachXMLChild(xml, [&] { ForEachXMLChild(xml, [&] { xml.SkipElement(); }); });
        Require(xml.IsEndOfFile() && xml.GetDepth() == 0);
    } catch (const CUlXMLParseError& error) {
        MakeXMLError(xml, error)->FormatHTML();
    }
}

void ConvertValues(const CUlString& text)
{
    // The values are compared, not the texts, as many spellings share one value: a text read as 7
    // is written as "7", which must read as 7 again.
    Require(CUlString::FromInt(text.GetIntValue()).GetIntValue() == text.GetIntValue());
    Require(CUlString::FromUInt64(text.GetUInt64Value()).GetUInt64Value() == text.GetUInt64Value());
    Require(CUlString::FromColor(text.GetColorValue()).GetColorValue() == text.GetColorValue());
    // The text's own length and hash serve as further arguments. These results are not checked;
    // the calls only have to return.
    CUlString::FromDouble(text.GetDoubleValue(), text.GetLength(), true, true);
    FramesToTimecodeText(text.GetDoubleValue(), text.GetHash(false));

    int32_t quad[4];
    double triple[3];
    float color[4];
    CUlDateTime time(0);
    text.ToIntQuad(quad);
    text.ToDoubleTriple(triple);
    text.ParseFloatColor(color);
    text.ToDateTime(time);
    text.ParseIPv4(nullptr);

    // The announced size and the decoder must agree: with a size of zero decoding has to fail,
    // with any other it has to succeed and fit the buffer.
    std::vector<uint8_t> bytes(text.GetBinaryTextSize());
    Require(text.DecodeBinaryText(bytes.data(), bytes.size()) == !bytes.empty());
}

/// Settings keep time codes in the form with the rate, and read them back.
void ReadTimeCodes(const CUlString& text)
{
    using Format = CUlTimeCode::Format;
    const CUlTimeCode code = CUlTimeCode::ParseTimeCodeFormat(text, 0, false);
    if (!code.HasError()) {
        const CUlTimeCode again =
            CUlTimeCode::ParseTimeCodeFormat(code.FormatTimeCode(Format::WithRate), 0, false);
        // Sort key and sign must survive exactly. The rate passes through decimal text, so it gets
        // a tolerance, and the drop-frame flag is compared only where there is a rate.
        Require(again.GetSortKey() == code.GetSortKey() && again.IsNegative() == code.IsNegative());
        Require(again.HasFrameRate() == code.HasFrameRate());
        if (code.HasFrameRate())
            Require(std::abs(again.GetFrameRate() - code.GetFrameRate()) < 1e-9 &&
                    again.IsDropFrame() == code.IsDropFrame());
    }
    const CUlTimeCode digits = CUlTimeCode::ParseDigits(text, text.GetDoubleValue(), true);
    CUlTimeCode(digits.GetFrameCount(), digits.GetFrameRate(), true).FormatTimeCode(Format::Short);
    // Runs even when the text was no valid time code, so the sum also meets a code that carries an
    // error.
    CUlTimeCode::FromDecimalText(text, code.GetFrameRate(), code.IsDropFrame()) + code;
}

void RewriteText(const CUlString& text)
{
    Require(text.EscapeXML().UnescapeXML() == text);
    CUlString().AssignWide(text.ToWide().c_str());
    // The halves join up to the whole text: a length of 5 gives a front of 2 and a back of 3. One
    // input thus supplies both operands of the calls below.
    const CUlString front = text.Left(text.GetLength() / 2);
    CUlString back = text.Mid(front.GetLength());
    front.MatchesWildcards(back);
    front.Compare(back, CUlString::ECompare::Path, true);
    back.MakeRelativePath(front);

    // These calls change their string in place, so each works on a copy. Variables are expanded in
    // the path as sanitizing left it.
    CUlString path = text;
    path.SanitizePath('_');
    path.ExpandEnvironmentVariables();
    CUlStringList arguments;
    ParseCommandLine(arguments, text);
    CUlString keys = text;
    CUlLocalization().TranslateQuotedKeys(keys);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CUlString text(std::string_view(reinterpret_cast<const char*>(data), size));
    ReadDocument(text);
    ConvertValues(text);
    ReadTimeCodes(text);
    RewriteText(text);
    return 0;
}
