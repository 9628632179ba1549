#include "engine/settings/values/RenderTokens.h"

#include "engine/foundation/time/CUlDateTime.h"
#include "engine/settings/values/CUlPropertyList.h"

#include <algorithm>
#include <optional>

namespace {

constexpr const char* kSourceTimeCode = "Src.TimeCode";
constexpr const char* kFrameRateToken = "TimeLine.FrameRate";
constexpr const char* kListingToken = "__All";
constexpr const char* kHiddenPrefix = "Internal.";
constexpr uint32_t kFrameRateDecimals = 15;

struct SJob
{
    const CUlPropertyList& properties;
    double frameRate;
};

struct SExpansion
{
    CUlString reportedName;
    CUlString value;
};

// Each of these also makes a token: its name, "Padded." and one digit for the width.
constexpr const char* kPaddableProperties[] = {"General.EditNumber", "Src.FrameIndex",
                                               "Src.FrameNumber", "TimeLine.Position"};

enum class EFrameForm
{
    Number,
    TimeCode,
    CountOfTimeCode
};

// A token that may be followed by an offset in frames.
struct SFrameToken
{
    const char* name;
    const char* property;
    EFrameForm form;
    const char* reportedName;
};

constexpr SFrameToken kFrameTokens[] = {
    {"Src.TimeCodeFrames", kSourceTimeCode, EFrameForm::CountOfTimeCode, "Src.TimeCodeFrames"},
    {"Src.TimeCodeFromFrameIndex", "Src.FrameIndex", EFrameForm::TimeCode,
     "Src.TimeCodeFromFrameIndex"},
    {"Src.TimeCodeFromFrameNo", "Src.FrameNumber", EFrameForm::TimeCode, "Src.TimeCodeFromFrameNo"},
    {"Src.FrameIndex", "Src.FrameIndex", EFrameForm::Number, "Src.FrameIndex"},
    {"Src.FrameNumber", "Src.FrameNumber", EFrameForm::Number, "Src.FrameNumber"},
    {"TimeLine.TimeCode", "TimeLine.Position", EFrameForm::TimeCode, "TimeLine.Position"},
    {"TimeLine.Position", "TimeLine.Position", EFrameForm::Number, "TimeLine.Position"},
};

CUlString PadWithZeros(const CUlString& text, uint32_t width)
{
    return text.GetLength() < width ? CUlString('0', width - text.GetLength()) + text : text;
}

struct SClockToken
{
    const char* name;
    CUlString (*format)(const CUlDateTime& now);
};

constexpr SClockToken kClockTokens[] = {
    {"General.RenderStartDate", [](auto& now) { return now.GetLocalDateText(); }},
    {"General.RenderStartDateYear", [](auto& now) { return CUlString::FromInt(now.GetYear()); }},
    {"General.RenderStartDateMonth",
     [](auto& now) { return PadWithZeros(CUlString::FromInt(now.GetMonth()), 2); }},
    {"General.RenderStartDateDay",
     [](auto& now) { return PadWithZeros(CUlString::FromInt(now.GetDay()), 2); }},
    {"General.RenderStartTime12hrs", [](auto& now) { return now.GetTimeText(false, true); }},
    {"General.RenderStartTime24hrs", [](auto& now) { return now.GetTimeText(true, true); }},
};

// "+ 10", "-5", "3" or nothing.
std::optional<int64_t> ReadOffset(CUlString text)
{
    text.Trim();
    if (text.IsEmpty())
        return 0;

    const bool negative = text.GetFirstChar() == '-';
    if (negative || text.GetFirstChar() == '+')
        text.CutLeft(1);
    text.Trim();
    int32_t frames = 0;
    if (!text.ToInt(frames))
        return std::nullopt;
    return negative ? -int64_t{frames} : frames;
}

CUlString FrameTokenValue(const SFrameToken& token, int64_t offset, const SJob& job)
{
    if (token.form == EFrameForm::CountOfTimeCode) {
        const CUlString& text = job.properties.GetString(token.property);
        if (text.IsEmpty())
            return {};
        const CUlTimeCode timeCode = CUlTimeCode::ParseTimeCodeFormat(text, job.frameRate, false);
        return CUlString::FromInt64(timeCode.GetFrameCount() + offset);
    }

    const int64_t frames = job.properties.GetInt(token.property) + offset;
    return token.form == EFrameForm::Number
               ? CUlString::FromInt64(frames)
               : CUlTimeCode(frames, job.frameRate, false).FormatTimeCode();
}

// One line for each property that users may see and for each value made from them.
CUlString ListAllValues(const SJob& job)
{
    std::vector<CUlValue> values = job.properties.GetValues();
    std::erase_if(values, [](const CUlValue& value) {
        return value.GetName().StartsWith(kHiddenPrefix, false);
    });
    for (const SFrameToken& token : kFrameTokens) {
        const CUlString text = FrameTokenValue(token, 0, job);
        if (token.form != EFrameForm::Number && !text.IsEmpty())
            values.emplace_back(token.name, text);
    }
    values.emplace_back(kFrameRateToken, job.frameRate);

    std::stable_sort(values.begin(), values.end(), [](const CUlValue& a, const CUlValue& b) {
        return a.GetName().Compare(b.GetName(), CUlString::ECompare::IgnoreCase) < 0;
    });
    CUlString listing;
    for (const CUlValue& value : values)
        listing += value.GetName() + ": " + value.GetString() + "\n";
    return listing;
}

// Nothing for a token whose offset can't be read.
std::optional<SExpansion> ExpandToken(const CUlString& token, const SJob& job)
{
    for (const char* property : kPaddableProperties) {
        const CUlString name = CUlString(property) + "Padded.";
        if (token.StartsWith(name, false)) {
            const uint32_t width = token.Right(1).GetUIntValue();
            return SExpansion{name, PadWithZeros(job.properties.GetString(property), width)};
        }
    }
    for (const SFrameToken& frameToken : kFrameTokens) {
        if (CUlString rest = token; rest.RemovePrefix(frameToken.name, false)) {
            const auto offset = ReadOffset(rest);
            if (!offset)
                return std::nullopt;
            return SExpansion{frameToken.reportedName, FrameTokenValue(frameToken, *offset, job)};
        }
    }
    for (const SClockToken& clockToken : kClockTokens) {
        if (token.EqualsNoCase(clockToken.name))
            return SExpansion{{}, clockToken.format(CUlDateTime::Now())};
    }
    if (token.EqualsNoCase(kFrameRateToken))
        return SExpansion{token,
                          CUlString::FromDouble(job.frameRate, kFrameRateDecimals, false, true)};
    if (token.EqualsNoCase(kListingToken))
        return SExpansion{token, ListAllValues(job)};
    return SExpansion{token, job.properties.GetString(token)};
}

// The end of the template also closes a token.
template <class Replace>
CUlString ReplaceTokens(CUlString rest, Replace replace)
{
    CUlString output;
    CUlString piece;
    while (!rest.IsEmpty()) {
        if (!rest.RemovePrefix("{", true)) {
            rest.ExtractToken("{", piece);
            output += piece;
            if (rest.IsEmpty())
                break;
        }
        if (!rest.ExtractToken("}", piece))
            return output + "!! Missing } !!";
        piece.Trim();
        output += replace(piece);
    }
    return output;
}

} // namespace

void ExpandRenderTokens(IUlTokenListener& listener, CUlString& text,
                        const CUlPropertyList& properties, double frameRate)
{
    const SJob job{properties, frameRate};
    text = ReplaceTokens(text, [&](const CUlString& token) {
        auto expansion = ExpandToken(token, job);
        if (!expansion)
            return CUlString();
        listener.OnToken(expansion->reportedName, expansion->value);
        return expansion->value;
    });
}

void StripTokens(CUlString& text)
{
    text = ReplaceTokens(text, [](const CUlString&) { return CUlString(); });
}
