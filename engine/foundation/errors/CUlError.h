// The engine's error record: what went wrong, where, how badly, and the errors that explain it. It
// formats itself for the user as HTML or as plain text.
#pragma once

#include "engine/foundation/text/CUlString.h"

#include <memory>
#include <vector>

class CUlError
{
public:
    /// Anything above kInternalError is shown like it.
    enum ESeverity : int32_t
    {
        kInformation,
        kWarning,
        kError,
        kInternalError
    };

    /// The message is already translated. A line or column of 0 is not shown.
    CUlError(CUlString message, CUlString file, uint32_t line, uint32_t column, int32_t severity,
             CUlString details = {});
    explicit CUlError(CUlString message, int32_t severity = kError, CUlString details = {});
    /// With `nested`, unless it is null, as the first nested error.
    CUlError(std::unique_ptr<CUlError> nested, CUlString message, CUlString file, uint32_t line,
             uint32_t column, int32_t severity, CUlString details = {});
    CUlError(std::unique_ptr<CUlError> nested, CUlString message, int32_t severity,
             CUlString details = {});
    CUlError(const CUlError& other);
    CUlError& operator=(const CUlError&) = delete;
    virtual ~CUlError() = default;

    virtual std::unique_ptr<CUlError> Clone() const { return std::make_unique<CUlError>(*this); }

    const CUlString& GetMessage() const { return mMessage; }
    const CUlString& GetFile() const { return mFile; }
    uint32_t GetLine() const { return mLine; }
    uint32_t GetColumn() const { return mColumn; }
    /// The highest of this error and all nested ones.
    int32_t GetSeverity() const;
    /// "_" and the details of each error of the tree that has any, this one first.
    CUlString GetDetailsKey() const;

    /// Does nothing for null.
    void AddNested(std::unique_ptr<CUlError> nested);
    uint32_t GetNestedCount() const { return static_cast<uint32_t>(mNested.size()); }
    /// Null past the end.
    const CUlError* GetNested(uint32_t index) const;

    /// `nested` leaves out the line that announces the nested errors.
    CUlString FormatHTML(bool nested = false) const;
    CUlString FormatText(uint32_t indent = 0, bool nested = false) const;

private:
    CUlString GetHeadline() const;
    CUlString FormatPosition(const char* lineBreak, const char* before, const char* after) const;

    CUlString mMessage;
    CUlString mFile;
    uint32_t mLine;
    uint32_t mColumn;
    int32_t mSeverity;
    CUlString mDetails;
    std::vector<std::unique_ptr<CUlError>> mNested;
};
