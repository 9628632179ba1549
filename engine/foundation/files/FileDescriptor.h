// The owner of one of the system's file descriptors.
#pragma once

#include <unistd.h>

#include <utility>

class FileDescriptor
{
public:
    FileDescriptor() = default;
    /// A negative number, as a failed system call returns it, gives a closed object.
    explicit FileDescriptor(int number) : mNumber(number) {}
    FileDescriptor(FileDescriptor&& other) noexcept : mNumber(other.Release()) {}
    ~FileDescriptor() { Close(); }

    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        std::swap(mNumber, other.mNumber);
        return *this;
    }

    int Get() const { return mNumber; }
    bool IsOpen() const { return mNumber >= 0; }
    /// Gives up the ownership.
    int Release() { return std::exchange(mNumber, -1); }
    /// False when the system reports that written data was lost.
    bool Close() { return !IsOpen() || close(Release()) == 0; }

private:
    int mNumber = -1;
};
