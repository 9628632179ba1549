// The destination that writers of images, LUTs and texts write to: a file or a memory buffer.
#pragma once

#include "engine/foundation/object/CUlRunTimeTypeInfo.h"
#include "engine/foundation/text/CUlString.h"

class CUlByteSink : public CUlRunTimeTypeInfo
{
public:
    enum class Origin
    {
        Begin,
        Current,
        End,
    };

    static uint32_t GetClassId() { return ClassIdOf<CUlByteSink>(); }

    /// Returns the number of bytes written.
    virtual uint64_t Write(const void* data, uint64_t count) = 0;
    /// Returns the new position. The offset is added modulo 2^64, so a negative number goes back.
    virtual uint64_t Seek(uint64_t offset, Origin origin = Origin::Begin) = 0;
    virtual uint64_t GetPosition() const = 0;
    virtual uint64_t GetSize() const = 0;
    virtual const CUlString& GetName() const;

    bool WriteAll(const void* data, uint64_t count) { return Write(data, count) == count; }
    /// Writes every line end as CR LF.
    bool WriteText(const CUlString& text, bool addLineEnd = false);

protected:
    CUlByteSink();
};

constexpr uint64_t RoundUpToMultiple(uint64_t value, uint64_t multiple)
{
    return multiple == 0 ? value : (value + multiple - 1) / multiple * multiple;
}
