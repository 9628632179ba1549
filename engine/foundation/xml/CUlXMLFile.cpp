#include "engine/foundation/xml/CUlXMLFile.h"

#include "engine/foundation/text/CUlLocalization.h"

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

constexpr std::string_view kLineEnds = "\r\n";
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
    mIsOpen = true;
    return true;
}

void CUlXMLFile::Close()
{
    mFileName.Empty();
    mDocument = CUlString();
    mIsOpen = false;
    mEndOfFile = false;
    mPosition = 0;
    mLine = 1;
    mColumn = 0;
    mOpenTags.clear();
    mTagName.Empty();
    mValue.Empty();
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

/// Moves up to the terminator or to one of the stops, and returns the text moved over.
std::string_view CUlXMLFile::AdvanceTo(char terminator, std::string_view stops,
                                       const char* lookingFor)
{
    const uint32_t start = mPosition;
    for (; Peek() != terminator && !IsOneOf(Peek(), stops); Advance())
        if (Peek() == '\0')
            FailAtEnd(lookingFor);
    return mDocument.View().substr(start, mPosition - start);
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

void CUlXMLFile::ReadValue()
{
    mValue.Empty();
    SkipSpaceAndComments();
    if (Peek() == '"') {
        Advance();
        mValue.Assign(AdvanceTo('"', "", "'\"'"));
        Advance();
        return;
    }
    const std::string_view value = AdvanceTo('<', kLineEnds, "'<'");
    if (Peek() != '<')
        Fail(kNewlineInValue);
    mValue.Assign(TrimmedView(value));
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
