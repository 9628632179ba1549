// The owner of a C stream.
#pragma once

#include "engine/foundation/files/FileDescriptor.h"
#include "engine/foundation/text/CUlString.h"

#include <cstdio>

class CUlPosixFile
{
public:
    CUlPosixFile() = default;
    virtual ~CUlPosixFile() { Close(); }

    CUlPosixFile(const CUlPosixFile&) = delete;
    CUlPosixFile& operator=(const CUlPosixFile&) = delete;

    /// `mode` is that of fopen. No mode translates line ends. A folder does not open.
    bool Open(const CUlString& path, const char* mode);
    /// A stream over a file opened by other means; `mode` must agree with the file's access.
    bool Adopt(FileDescriptor file, const char* mode);
    /// False when buffered data could not be written.
    bool Close();
    bool IsOpen() const { return mStream != nullptr; }
    FILE* GetStream() const { return mStream; }

private:
    FILE* mStream = nullptr;
};
