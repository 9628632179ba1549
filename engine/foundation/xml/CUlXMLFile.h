// The pull reader for the engine's own XML files. The dialect is small: no attributes, no entities,
// and a value stands either on one line or between double quotes. XMLReading.h has the loop that
// readers use on top of it.
#pragma once

#include "engine/foundation/text/CUlString.h"

#include <exception>
#include <vector>

class CUlXMLParseError : public std::exception
{
public:
    CUlXMLParseError(CUlString message, uint32_t line, uint32_t column)
        : mMessage(std::move(message)), mLine(line), mColumn(column)
    {}

    /// Already translated.
    const CUlString& GetMessage() const { return mMessage; }
    uint32_t GetLine() const { return mLine; }
    uint32_t GetColumn() const { return mColumn; }
    /// The message with the position on a second line.
    CUlString GetText() const;
    const char* what() const noexcept override { return mMessage.GetText(); }

private:
    CUlString mMessage;
    uint32_t mLine;
    uint32_t mColumn;
};

class CUlXMLFile
{
public:
    virtual ~CUlXMLFile() = default;

    /// `source` is a path or the document itself. A missing or empty file gives false.
    bool Open(CUlString source, bool fromFile);
    /// Reads the document where it stands, without a copy; it must outlive the reading. Without
    /// `copyValues`, a value is copied only when GetValue asks for it, so that a reference to it
    /// does not follow the reader; GetValueView never copies.
    void OpenView(std::string_view document, bool copyValues = true);
    void Close();

    /// Moves to the next tag and reads the value of a start tag. After an end tag, the tag name is
    /// that of the enclosing element. Throws CUlXMLParseError, after which only Close is of use.
    void NextTag(bool& isEndTag);
    /// Reads past the end tag of the innermost open element. False at the end of the file.
    bool SkipElement();

    const CUlString& GetTagName() const { return mTagName; }
    bool IsTag(std::string_view name) const { return mTagName.EqualsNoCase(name); }
    /// The NameHash of the tag name, which is left upper-cased.
    uint32_t GetTagHash();
    /// The value of the last start tag, without its quotes and with entities as they stand.
    const CUlString& GetValue() const;
    const char* GetRawValue() const { return GetValue().GetText(); }
    /// The same, as a view into the document: a long value costs no copy.
    std::string_view GetValueView() const { return Text().substr(mValueStart, mValueLength); }
    /// The number of open elements.
    uint32_t GetDepth() const { return static_cast<uint32_t>(mOpenTags.size()); }
    bool IsEndOfFile() const { return mEndOfFile; }
    /// Whether nothing but white space, comments and declarations is left. Read after the root
    /// element's end, it tells a document from one with something more after it.
    bool IsAtEndOfDocument();

    /// Lines count from 1, columns from 0.
    uint32_t GetLine() const { return mLine; }
    uint32_t GetColumn() const { return mColumn; }
    /// Empty for a document given as text.
    const CUlString& GetFileName() const { return mFileName; }

private:
    /// Found again on each use, so that a copy of the reader reads its own copy.
    std::string_view Text() const { return mIsView ? mView : mDocument.View(); }
    char Peek(uint32_t ahead = 0) const
    {
        const std::string_view text = Text();
        const size_t at = size_t{mPosition} + ahead;
        return at < text.size() ? text[at] : '\0';
    }
    void Advance();
    void SkipRunWithoutCarriageReturns(char terminator);
    std::string_view AdvanceTo(char terminator, std::string_view stops, const char* lookingFor);
    void SkipSpaceAndComments();
    void ReadTagName();
    void CloseElement();
    void ReadValue();
    /// `value` is a view into the text.
    void SetValue(std::string_view value);
    [[noreturn]] void Fail(const char* key, const CUlString& tail = {}) const;
    [[noreturn]] void FailAtEnd(const CUlString& lookingFor);

    CUlString mFileName;
    CUlString mDocument;
    /// Instead of mDocument, when the reader was given a view.
    std::string_view mView;
    bool mIsView = false;
    bool mIsOpen = false;
    bool mEndOfFile = false;
    uint32_t mPosition = 0;
    uint32_t mLine = 1;
    uint32_t mColumn = 0;
    std::vector<CUlString> mOpenTags;
    CUlString mTagName;
    /// Where the value stands in the text.
    size_t mValueStart = 0;
    size_t mValueLength = 0;
    bool mCopyValues = true;
    /// Copied from the text as it is read, or else when first asked for.
    mutable CUlString mValue;
    mutable bool mValueCopied = false;
};
