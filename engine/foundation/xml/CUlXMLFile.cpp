#include "engine/foundation/xml/CUlXMLFile.h"

#include "engine/foundation/text/CUlLocalization.h"

#include <algorithm>

namespace {
constexpr const char* kNotOpen = "$$$/Errors/XMLFileIsNotOpen=XML file is not open.";
constexpr const char* kExpected = "$$$/Errors/Expected=Expected";
constexpr const char* kUnexpectedEnd =
    "$$$/Errors/UnexpectedEndOfFileWhileLookingFor=Unexpected end of file while looking for";
constexpr const char* kSpaceInBrackets =
    "$$$/Errors/WhitespaceUnexpectedInBrackets=Whitespace unexpected in < > brackets.";
constexpr const char* kNewlineInBrackets =
    "$$$/Errors/NewlineUnexpectedInBrackets=Newline unexpected in < > brackets.";
constexpr const char* kUnexpectedEndTag =
    "$$$/Errors/UnexpectedEndTagAtRootLevel=Unexpected end tag at root level";
constexpr const char* kNewlineInValue = "$$$/Errors/UnexpectedNewlineInValue=Unexpected newline in "
                                        "value. Use \" \" to enclose values with newlines.";

constexpr const char* kTooDeep =
    "$$$/Errors/XMLElementsNestedTooDeep=Elements are nested more than 256 deep";

constexpr std::string_view kLineEnds = "\r\n";
/// No file of the engine's nests a tenth as deep; a document of nothing but start tags would
/// otherwise keep one open tag for every few of its bytes.
constexpr size_t kMaxDepth = 256;
} // namespace

CUlString CUlXMLParseError::GetText() const
{
    return mMessage + "\nLine: " + CUlString::FromUInt(mLine) +
           " Column: " + CUlString::FromUInt(mColumn);
}

bool CUlXMLFile::Open(CUlString source, bool fromFile)
{
    Close();
    if (fromFile && (!mDocument.LoadFromFile(source, true) || mDocument.IsEmpty()))
        return false;
    (fromFile ? mFileName : mDocument) = std::move(source);
    if (const std::string_view text = WithoutByteOrderMark(mDocument.View());
        text.size() < mDocument.GetLength())
        mDocument = CUlString(text);
    mIsOpen = true;
    return true;
}

void CUlXMLFile::OpenView(std::string_view document, bool copyValues)
{
    Close();
    mView = WithoutByteOrderMark(document);
    mIsView = true;
    mCopyValues = copyValues;
    mIsOpen = true;
}

void CUlXMLFile::Close()
{
    mFileName.Empty();
    mDocument = CUlString();
    mView = {};
    mIsView = false;
    mCopyValues = true;
    mIsOpen = false;
    mEndOfFile = false;
    mPosition = 0;
    mLine = 1;
    mColumn = 0;
    mOpenTags.clear();
    mTagName.Empty();
    SetValue({});
}

void CUlXMLFile::NextTag(bool& isEndTag)
{
    isEndTag = false;
    if (!mIsOpen)
        throw CUlXMLParseError(TranslateKeyString(kNotOpen), 0, 0);

    SkipSpaceAndComments();
    if (Peek() == '\0') {
        if (!mOpenTags.empty())
            FailAtEnd("</" + mOpenTags.back() + '>');
        mEndOfFile = true;
        return;
    }

    ReadTagName();
    if (mTagName.RemovePrefix("/", true)) {
        CloseElement();
        isEndTag = true;
        return;
    }
    if (mOpenTags.size() == kMaxDepth)
        Fail(kTooDeep);
    mOpenTags.push_back(mTagName);
    ReadValue();
}

bool CUlXMLFile::SkipElement()
{
    const uint32_t depth = GetDepth();
    for (bool isEndTag = false; !mEndOfFile;) {
        NextTag(isEndTag);
        if (GetDepth() < depth)
            return true;
    }
    return false;
}

bool CUlXMLFile::IsAtEndOfDocument()
{
    SkipSpaceAndComments();
    return mPosition >= Text().size();
}

uint32_t CUlXMLFile::GetTagHash()
{
    mTagName.MakeUpper();
    return mTagName.GetHash(false);
}

/// Moves over one character, or over a CR LF or LF CR pair.
void CUlXMLFile::Advance()
{
    const char c = Peek();
    ++mPosition;
    ++mColumn;
    if (!IsOneOf(c, kLineEnds))
        return;
    if (Peek() != c && IsOneOf(Peek(), kLineEnds))
        ++mPosition;
    ++mLine;
    mColumn = 0;
}

/// A quoted value may be as long as the document, and is passed over in bulk. A carriage return
/// is left to Advance, which pairs it with a line feed.
void CUlXMLFile::SkipRunWithoutCarriageReturns(char terminator)
{
    // Searched within the run alone: a search for a character that the rest of the document
    // lacks would go to its end for every value, and a document of many values would take the
    // square of its length.
    std::string_view run = Text().substr(mPosition);
    run = run.substr(0, run.find(terminator));
    run = run.substr(0, std::min(run.find('\0'), run.find('\r')));
    const size_t lastLineFeed = run.rfind('\n');
    mLine += static_cast<uint32_t>(std::ranges::count(run, '\n'));
    mColumn = lastLineFeed == run.npos ? mColumn + static_cast<uint32_t>(run.size())
                                       : static_cast<uint32_t>(run.size() - lastLineFeed - 1);
    mPosition += static_cast<uint32_t>(run.size());
}

/// Moves up to the terminator or to one of the stops, and returns the text moved over.
std::string_view CUlXMLFile::AdvanceTo(char terminator, std::string_view stops,
                                       const char* lookingFor)
{
    const uint32_t start = mPosition;
    if (stops.empty())
        SkipRunWithoutCarriageReturns(terminator);
    for (; Peek() != terminator && !IsOneOf(Peek(), stops); Advance())
        if (Peek() == '\0')
            FailAtEnd(lookingFor);
    return Text().substr(start, mPosition - start);
}

void CUlXMLFile::SkipSpaceAndComments()
{
    for (;; Advance()) {
        // Comments and declarations end at their first ">".
        if (Peek() == '<' && IsOneOf(Peek(1), "!?"))
            AdvanceTo('>', "", ">");
        else if (!IsOneOf(Peek(), kWhiteSpace))
            return;
    }
}

void CUlXMLFile::ReadTagName()
{
    mTagName.Empty();
    if (Peek() != '<')
        Fail(kExpected, " <");
    Advance();
    mTagName.Assign(AdvanceTo('>', kWhiteSpace, ">"));
    if (Peek() != '>')
        Fail(IsOneOf(Peek(), kLineEnds) ? kNewlineInBrackets : kSpaceInBrackets);
    Advance();
}

void CUlXMLFile::CloseElement()
{
    // A mismatch at any depth is reported in the words for the root level.
    if (mOpenTags.empty() || !IsTag(mOpenTags.back()))
        Fail(kUnexpectedEndTag, ": </" + mTagName + '>');
    mOpenTags.pop_back();
    mTagName = mOpenTags.empty() ? GetEmptyString() : mOpenTags.back();
}

const CUlString& CUlXMLFile::GetValue() const
{
    if (!mValueCopied) {
        mValue.Assign(GetValueView());
        mValueCopied = true;
    }
    return mValue;
}

void CUlXMLFile::SetValue(std::string_view value)
{
    mValueStart = value.empty() ? 0 : static_cast<size_t>(value.data() - Text().data());
    mValueLength = value.size();
    // Readers hold a reference to the value of each element in turn.
    mValue.Assign(mCopyValues ? value : std::string_view());
    mValueCopied = mCopyValues;
}

void CUlXMLFile::ReadValue()
{
    SetValue({});
    SkipSpaceAndComments();
    if (Peek() == '"') {
        Advance();
        SetValue(AdvanceTo('"', "", "'\"'"));
        Advance();
        return;
    }
    const std::string_view value = AdvanceTo('<', kLineEnds, "'<'");
    if (Peek() != '<')
        Fail(kNewlineInValue);
    SetValue(TrimmedView(value));
}

void CUlXMLFile::Fail(const char* key, const CUlString& tail) const
{
    throw CUlXMLParseError(TranslateKeyString(key) + tail, mLine, mColumn);
}

void CUlXMLFile::FailAtEnd(const CUlString& lookingFor)
{
    mEndOfFile = true;
    Fail(kUnexpectedEnd, ' ' + lookingFor);
}
