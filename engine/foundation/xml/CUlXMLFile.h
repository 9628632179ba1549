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
    const CUlString& GetValue() const { return mValue; }
    const char* GetRawValue() const { return mValue.GetText(); }
    /// The number of open elements.
    uint32_t GetDepth() const { return static_cast<uint32_t>(mOpenTags.size()); }
    bool IsEndOfFile() const { return mEndOfFile; }

    /// Lines count from 1, columns from 0.
    uint32_t GetLine() const { return mLine; }
    uint32_t GetColumn() const { return mColumn; }
    /// Empty for a document given as text.
    const CUlString& GetFileName() const { return mFileName; }

private:
    char Peek(uint32_t ahead = 0) const { return mDocument.GetAt(mPosition + ahead); }
    void Advance();
    std::string_view AdvanceTo(char terminator, std::string_view stops, const char* lookingFor);
    void SkipSpaceAndComments();
    void ReadTagName();
    void CloseElement();
    void ReadValue();
    [[noreturn]] void Fail(const char* key, const CUlString& tail = {}) const;
    [[noreturn]] void FailAtEnd(const CUlString& lookingFor);

    CUlString mFileName;
    CUlString mDocument;
    bool mIsOpen = false;
    bool mEndOfFile = false;
    uint32_t mPosition = 0;
    uint32_t mLine = 1;
    uint32_t mColumn = 0;
    std::vector<CUlString> mOpenTags;
    CUlString mTagName;
    CUlString mValue;
};
