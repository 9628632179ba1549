// Both directions of a connection to another process. A thread collects what arrives, so that the
// other side never blocks on its output.
#pragma once

#include "engine/foundation/files/FileDescriptor.h"
#include "engine/foundation/process/CUlThreadSafeByteFifo.h"
#include "engine/foundation/threads/CUlThread.h"

#include <memory>

class CUlPipe : public CUlThread
{
public:
    /// Either end may be closed. Without `start`, reading begins with the first GetReceived.
    CUlPipe(FileDescriptor readEnd, FileDescriptor writeEnd, bool start);
    ~CUlPipe() override;

    /// True when everything was written. A reader that has gone raises no signal.
    bool Write(const void* data, uint32_t count);
    /// What has arrived so far; null without a read end.
    CUlThreadSafeByteFifo* GetReceived();
    /// False after a failed write, and once everything has been read from a closed connection.
    bool IsHealthy() const { return !mReadEnded && !mWriteFailed; }

private:
    void Run() override;

    FileDescriptor mReadEnd;
    FileDescriptor mWriteEnd;
    FileDescriptor mWakeUp; ///< Ends the thread's wait for data.
    std::atomic<bool> mReadEnded = false;
    std::atomic<bool> mWriteFailed = false;
    CUlThreadSafeByteFifo mReceived;
};

/// A pipe over the process's own standard input and output, which stay open after it.
std::unique_ptr<CUlPipe> CreateStandardPipe(bool start);
