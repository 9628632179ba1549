#include "engine/foundation/errors/CUlError.h"

#include "engine/foundation/text/CUlLocalization.h"

#include <algorithm>

namespace {
struct SSeverityTexts
{
    const char* headline;
    const char* one;
    const char* several;
};

constexpr SSeverityTexts kSeverityTexts[] = {
    {"$$$/Errors/Result/Information=Information",
     "$$$/Errors/Result/InformationWasReported=Information was reported.",
     "$$$/Errors/Result/InformationsWereReported=Informations were reported."},
    {"$$$/Errors/Result/Warning=Warning",
     "$$$/Errors/Result/WarningWasReported=Warning was reported.",
     "$$$/Errors/Result/WarningsWereReported=Warnings were reported."},
    {"$$$/Errors/Result/Error=Error", "$$$/Errors/Result/ErrorWasReported=Error was reported.",
     "$$$/Errors/Result/ErrorsWereReported=Errors were reported."},
    {"$$$/Errors/Result/InternalUnexpectedError=Internal Unexpected Error",
     "$$$/Errors/Result/InternalUnexpectedErrorWasReported="
     "Internal Unexpected Error was reported.",
     "$$$/Errors/Result/InternalUnexpectedErrorsWereReported="
     "Internal Unexpected Errors were reported."}};

constexpr const char* kFileLabel = "$$$/Errors/Description/File=File";
constexpr const char* kLineLabel = "$$$/Errors/Description/Line=Line";
constexpr const char* kColumnLabel = "$$$/Errors/Description/Column=Column";
// Translation files know the key by this spelling.
constexpr const char* kSeeDetails = "$$$/Errors/Description/SeeDetailsBellow=See details below";

constexpr uint32_t kNestedIndent = 2;
} // namespace

CUlError::CUlError(CUlString message, CUlString file, uint32_t line, uint32_t column,
                   int32_t severity, CUlString details)
    : mMessage(std::move(message)), mFile(std::move(file)), mLine(line), mColumn(column),
      mSeverity(severity), mDetails(std::move(details))
{}

CUlError::CUlError(CUlString message, int32_t severity, CUlString details)
    : CUlError(std::move(message), CUlString(), 0, 0, severity, std::move(details))
{}

CUlError::CUlError(std::unique_ptr<CUlError> nested, CUlString message, CUlString file,
                   uint32_t line, uint32_t column, int32_t severity, CUlString details)
    : CUlError(std::move(message), std::move(file), line, column, severity, std::move(details))
{
    AddNested(std::move(nested));
}

CUlError::CUlError(std::unique_ptr<CUlError> nested, CUlString message, int32_t severity,
                   CUlString details)
    : CUlError(std::move(message), severity, std::move(details))
{
    AddNested(std::move(nested));
}

CUlError::CUlError(const CUlError& other)
    : CUlError(other.mMessage, other.mFile, other.mLine, other.mColumn, other.mSeverity,
               other.mDetails)
{
    for (const auto& nested : other.mNested)
        AddNested(nested->Clone());
}

int32_t CUlError::GetSeverity() const
{
    int32_t severity = mSeverity;
    for (const auto& nested : mNested)
        severity = std::max(severity, nested->GetSeverity());
    return severity;
}

CUlString CUlError::GetDetailsKey() const
{
    CUlString key = mDetails.IsEmpty() ? CUlString() : '_' + mDetails;
    for (const auto& nested : mNested)
        key += nested->GetDetailsKey();
    return key;
}

void CUlError::AddNested(std::unique_ptr<CUlError> nested)
{
    if (nested)
        mNested.push_back(std::move(nested));
}

const CUlError* CUlError::GetNested(uint32_t index) const
{
    return index < mNested.size() ? mNested[index].get() : nullptr;
}

/// The severity's word, or a whole sentence when there is no message to follow it.
CUlString CUlError::GetHeadline() const
{
    const auto& texts = kSeverityTexts[std::min<uint32_t>(GetSeverity(), kInternalError)];
    if (!mMessage.IsEmpty())
        return TranslateKeyString(texts.headline);
    return TranslateKeyString(mNested.empty() ? texts.one : texts.several);
}

CUlString CUlError::FormatPosition(const char* lineBreak, const char* before,
                                   const char* after) const
{
    const auto labelled = [&](const char* label, uint32_t number) {
        return TranslateKeyString(label) + ": " + before + CUlString::FromUInt(number) + after;
    };
    if (mLine == 0)
        return {};
    const CUlString line = lineBreak + labelled(kLineLabel, mLine);
    return mColumn == 0 ? line : line + ' ' + labelled(kColumnLabel, mColumn);
}

CUlString CUlError::FormatHTML(bool nested) const
{
    const bool multiLine = mMessage.Contains('\n');
    CUlString html = "<h4>" + GetHeadline();
    if (!multiLine && !mMessage.IsEmpty())
        html += ' ' + mMessage.EscapeHTML();
    html += "</h4>";
    if (multiLine) {
        CUlString paragraphs = mMessage;
        paragraphs.ToHTMLParagraphs();
        html += paragraphs;
    }
    if (!mFile.IsEmpty()) {
        const CUlString file = mFile.EscapeXML();
        html += "<p>" + TranslateKeyString(kFileLabel) + ": <a href=\"" + file + "\">" + file +
                "</a>" + FormatPosition("<br>", "<b>", "</b>") + "</p>";
    }
    if (mNested.empty())
        return html;

    if (!nested)
        html += "<h4>" + TranslateKeyString(kSeeDetails) + ":</h4>";
    html += "<blockquote>";
    for (const auto& error : mNested)
        html += error->FormatHTML(true);
    return html + "</blockquote>";
}

CUlString CUlError::FormatText(uint32_t indent, bool nested) const
{
    CUlString text = GetHeadline() + '\n' + mMessage;
    if (text.GetLastChar() != '\n')
        text += '\n';
    if (!mFile.IsEmpty())
        text += TranslateKeyString(kFileLabel) + ": " + mFile + FormatPosition("\n", "", "") + '\n';
    if (!mNested.empty() && !nested)
        text += TranslateKeyString(kSeeDetails) + ":\n";
    for (const auto& error : mNested)
        text += error->FormatText(indent + kNestedIndent, true);
    text += "\n\n";
    text.Indent(indent);
    return text;
}
