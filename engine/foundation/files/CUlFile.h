// A file that is read and written at a position of its own. Reads can bypass the system's cache
// ("unbuffered"); a request that is not aligned to sectors then goes through the cache after all.
#pragma once

#include "engine/foundation/files/CUlByteSink.h"
#include "engine/foundation/files/FileDescriptor.h"
#include "engine/foundation/time/CUlDateTime.h"

#include <optional>

class CUlFile : public CUlByteSink
{
public:
    enum class Mode
    {
        Read,
        ReadWrite,
    };

    enum class Disposition
    {
        OpenExisting,
        CreateAlways,
    };

    CUlFile();
    static uint32_t GetClassId() { return ClassIdOf<CUlFile>(); }

    /// An existing file opened for writing stands at its end. For writing, `unbuffered` means that
    /// every write reaches the disk before it returns.
    bool Open(const CUlString& path, Mode mode = Mode::Read,
              Disposition disposition = Disposition::OpenExisting, bool unbuffered = false);
    bool Create(const CUlString& path, bool unbuffered = false);
    /// False when the system reports that written data was lost.
    bool Close();
    bool IsOpen() const { return mHandle.IsOpen(); }

    /// Returns the number of bytes read.
    uint64_t Read(void* buffer, uint64_t count);
    /// Drops carriage returns. False at the end of the file.
    bool ReadLine(CUlString& line, bool dropLineEnd);
    uint64_t Write(const void* data, uint64_t count) override;
    /// Appends zeros up to the next multiple of 8 KB.
    bool PadToBlock();

    /// An unbuffered file ignores an offset that is not a multiple of the sector size.
    uint64_t Seek(uint64_t offset, Origin origin = Origin::Begin) override;
    uint64_t GetPosition() const override { return mPosition; }
    /// Asked of the system once for each opening: later writes do not show.
    uint64_t GetSize() const override;
    const CUlString& GetName() const override { return mPath; }

    bool IsUnbuffered() const { return mUnbuffered; }
    uint32_t GetSectorSize() const;
    /// These two return their argument for a buffered file. The buffer size has room to align the
    /// buffer and to extend a read to whole sectors.
    uint64_t RoundUpToSector(uint64_t count) const;
    uint64_t GetUnbufferedBufferSize(uint64_t count) const;

    /// Fetches both times; they are not set before, nor after a failure.
    bool ReadTimeStamps();
    CUlDateTime GetCreationTime() const { return mCreationTime; }
    CUlDateTime GetModificationTime() const { return mModificationTime; }

private:
    bool BypassCache(bool bypass);
    uint64_t GetCurrentSize() const;

    CUlString mPath;
    FileDescriptor mHandle;
    uint64_t mPosition = 0;
    bool mUnbuffered = false;
    bool mBypassesCache = false; ///< The handle's present state.
    mutable std::optional<uint64_t> mSize;
    mutable std::optional<uint32_t> mSectorSize;
    CUlDateTime mCreationTime{CUlDateTime::kNotSet};
    CUlDateTime mModificationTime{CUlDateTime::kNotSet};
};
