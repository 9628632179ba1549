#include "engine/foundation/files/CUlPosixFile.h"

#include "engine/foundation/files/NativePath.h"

#include <sys/stat.h>

#include <utility>

bool CUlPosixFile::Open(const CUlString& path, const char* mode)
{
    Close();
    // "e" keeps the file from child processes.
    mStream = std::fopen(ToNativePath(path).c_str(), (std::string(mode) + "e").c_str());

    struct stat facts;
    if (mStream && fstat(fileno(mStream), &facts) == 0 && S_ISDIR(facts.st_mode))
        Close();
    return IsOpen();
}

bool CUlPosixFile::Adopt(FileDescriptor file, const char* mode)
{
    Close();
    mStream = fdopen(file.Get(), mode);
    if (mStream)
        file.Release();
    return IsOpen();
}

bool CUlPosixFile::Close()
{
    return !mStream || std::fclose(std::exchange(mStream, nullptr)) == 0;
}
