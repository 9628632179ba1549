/*
 * Writes on the caller's thread and reads on its own, which polls the read end together with an
 * eventfd and appends what arrives to a locked queue. Each direction has its own failure flag, so
 * reading goes on after a failed write.
 */
#include "engine/foundation/process/CUlPipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace {

/// Keeps SIGPIPE from the calling thread, without touching the host's signal handlers.
class BrokenPipeShield
{
public:
    BrokenPipeShield()
    {
        sigemptyset(&mSignal);
        sigaddset(&mSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &mSignal, &mPreviousMask);
    }

    ~BrokenPipeShield()
    {
        const timespec noWait{};
        // Takes a SIGPIPE left pending by a failed write, without waiting. It must go before the
        // old mask returns, or unblocking would deliver it.
        sigtimedwait(&mSignal, nullptr, &noWait);
        pthread_sigmask(SIG_SETMASK, &mPreviousMask, nullptr);
    }

private:
    sigset_t mSignal;
    sigset_t mPreviousMask;
};

FileDescriptor Duplicate(int number)
{
    // The copy gets a number above the three standard streams, even if one of those is closed, and
    // does not survive an exec.
    return FileDescriptor(fcntl(number, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
}

} // namespace

CUlPipe::CUlPipe(FileDescriptor readEnd, FileDescriptor writeEnd, bool start)
    : CUlThread("Pipe"), mReadEnd(std::move(readEnd)), mWriteEnd(std::move(writeEnd)),
      mWakeUp(eventfd(0, EFD_CLOEXEC))
{
    // A reader that nothing could wake would hold up the destructor for ever.
    mReadEnded = !mWakeUp.IsOpen();
    if (start)
        GetReceived();
}

CUlPipe::~CUlPipe()
{
    RequestStop();
    // The thread never reads this event, so it stays signalled and each later poll returns at once
    // until the stop request is seen.
    eventfd_write(mWakeUp.Get(), 1);
    Wait();
}

bool CUlPipe::Write(const void* data, uint32_t count)
{
    if (!mWriteEnd.IsOpen())
        return false;

    const BrokenPipeShield shield;
    for (size_t done = 0; done < count;) {
        const ssize_t written =
            write(mWriteEnd.Get(), static_cast<const uint8_t*>(data) + done, count - done);
        if (written >= 0)
            done += static_cast<size_t>(written);
        else if (errno != EINTR) {
            mWriteFailed = true;
            return false;
        }
    }
    return true;
}

CUlThreadSafeByteFifo* CUlPipe::GetReceived()
{
    if (!mReadEnd.IsOpen())
        return nullptr;
    // After the end of input no thread is started, but the queue is still returned so that
    // leftover bytes can be taken.
    if (!mReadEnded)
        Start();
    return &mReceived;
}

// A failed write does not end the reading: the other side's last words may explain the failure.
void CUlPipe::Run()
{
    std::array<uint8_t, 4096> piece;
    while (!mReadEnded && !IsStopRequested(true)) {
        pollfd sources[] = {{mReadEnd.Get(), POLLIN}, {mWakeUp.Get(), POLLIN}};
        // A hang-up or error also sets revents, so the read below runs and finds the remaining
        // data or the end.
        if (poll(sources, std::size(sources), -1) < 0 || sources[0].revents == 0)
            continue;

        const ssize_t count = read(mReadEnd.Get(), piece.data(), piece.size());
        if (count > 0) {
            const CUlMutexGuard guard(mReceived.GetMutex());
            mReceived.Append(piece.data(), static_cast<uint32_t>(count));
        } else if (count == 0 || (errno != EINTR && errno != EAGAIN))
            mReadEnded = true;
    }
}

std::unique_ptr<CUlPipe> CreateStandardPipe(bool start)
{
    return std::make_unique<CUlPipe>(Duplicate(STDIN_FILENO), Duplicate(STDOUT_FILENO), start);
}
