#include "engine/foundation/log/CUlLogFile.h"

#include "engine/foundation/cpu/CUlCPUInfo.h"
#include "engine/foundation/files/Folders.h"
#include "engine/foundation/files/NativePath.h"
#include "engine/foundation/system/MachineInfo.h"
#include "engine/foundation/text/CommandLine.h"
#include "engine/foundation/time/CUlDateTime.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace {

constexpr char kOwnSource[] = "UlLog";
constexpr char kOlderSuffix[] = ".old";

/// The descriptor is never a standard one: a process that closed its standard output would
/// otherwise print into the log.
FileDescriptor AboveStandardDescriptors(FileDescriptor file)
{
    if (file.IsOpen() && file.Get() <= STDERR_FILENO)
        file = FileDescriptor(fcntl(file.Get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
    return file;
}

/// The log's folder, locked against the openings of the log by engines of other processes, until
/// it closes: without the lock, one could move aside the file that another had just made, or find
/// none where it had just been, and lose its first lines. An opening takes a few system calls; a
/// lock that is not had within two seconds is given up, and the log stays closed.
FileDescriptor LockFolder(const std::string& path)
{
    constexpr int kAttempts = 200;
    constexpr useconds_t kPause = 10000;
    const std::string folder = std::filesystem::path(path).parent_path().native();
    FileDescriptor locked = AboveStandardDescriptors(FileDescriptor(
        open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    for (int attempt = 0; locked.IsOpen(); ++attempt) {
        if (flock(locked.Get(), LOCK_EX | LOCK_NB) == 0)
            return locked;
        if ((errno != EWOULDBLOCK && errno != EINTR) || attempt == kAttempts)
            break;
        usleep(kPause);
    }
    return FileDescriptor();
}

/// The log's file, regular and of its own. A link at the path is never followed and a pipe never
/// waited for: anything but a regular file there is left alone, and the log stays closed. The file
/// before is moved aside as the older generation rather than emptied, since another name may lead
/// to it, unless `mayJoin` and another engine writes it, of this process (the host's or a
/// plug-in's) or of another: each holds a shared lock of the file while it is open. Every write
/// appends, so that the lines of two engines stay apart.
FileDescriptor OpenLogFile(const std::string& path, bool mayJoin)
{
    constexpr int kFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    constexpr mode_t kNewFileMode = 0666; // before the umask
    const FileDescriptor folder = LockFolder(path);
    if (!folder.IsOpen())
        return FileDescriptor();
    struct stat facts;
    if (lstat(path.c_str(), &facts) == 0) {
        if (!S_ISREG(facts.st_mode))
            return FileDescriptor();
        FileDescriptor existing(open(path.c_str(), kFlags));
        struct stat opened;
        if (!existing.IsOpen() || fstat(existing.Get(), &opened) != 0 || !S_ISREG(opened.st_mode))
            return FileDescriptor();
        if (mayJoin && flock(existing.Get(), LOCK_EX | LOCK_NB) != 0 &&
            flock(existing.Get(), LOCK_SH) == 0)
            return AboveStandardDescriptors(std::move(existing));
        existing.Close();
        // Where the older generation cannot be replaced, its content goes as an emptying would.
        if (std::rename(path.c_str(), (path + kOlderSuffix).c_str()) != 0 &&
            unlink(path.c_str()) != 0)
            return FileDescriptor();
    }
    FileDescriptor made(open(path.c_str(), kFlags | O_CREAT | O_EXCL, kNewFileMode));
    if (made.IsOpen() && flock(made.Get(), LOCK_SH) != 0)
        return FileDescriptor();
    return AboveStandardDescriptors(std::move(made));
}

CUlString DescribeProcessor()
{
    CUlCPUInfo& cpu = GetCPUInfo();
    CUlString text;
    text.Format("Name: %s\n           Model: %i, Family: %i, Stepping: %i \n"
                "           Total Threads: %s\n           Features: ",
                cpu.mBrand.GetText(), cpu.mModel, cpu.mFamily, cpu.mStepping,
                cpu.GetProcessorCountText().GetText());
    return text + cpu.GetFeatureTextCached();
}

CUlString MakeMachineHeader()
{
    const CUlString display = GetDisplayText();
    const CUlString driver = GetDriverText(display);
    CUlString arguments;
    FormatCommandLine(GetProcessArguments(), arguments);

    CUlString header = "Machine:   " + GetMachineName() + " in domain " + GetDomainName() + "\n";
    header += "User:      " + GetUserName() + "\n";
    header += "Mode:      64-Bit\n";
    header += "Display:   " + display + "\n";
    if (!driver.IsEmpty())
        header += "Driver:    " + driver + "\n";
    header += "CPU:       " + DescribeProcessor() + "\n";
    header += "Base path: " + GetApplicationFolder() + "\n";
    header += "Arguments: " + arguments + "\n\n";
    return header;
}

/// False when the step threw.
template <class Step>
bool IgnoringExceptions(Step step)
{
    try {
        step();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

CUlLogFile::CUlLogFile(CUlString path, uint32_t limitKB, bool header)
    : mPath(std::move(path)), mLimitKB(limitKB), mHeader(header ? "" : "\n")
{
    mPath.NormalizePath();
}

CUlLogFile::~CUlLogFile()
{
    Close();
}

bool CUlLogFile::Open()
{
    return OpenGeneration(true);
}

bool CUlLogFile::OpenGeneration(bool mayJoin)
{
    const CUlMutexGuard guard(mMutex);
    if (mFile.IsOpen())
        return true;

    mWritingOwnLines = true;
    const bool completed = IgnoringExceptions([this, mayJoin] {
        if (!mFile.Adopt(OpenLogFile(ToNativePath(mPath), mayJoin), "a"))
            return;
        if (mHeader.IsEmpty())
            mHeader = MakeMachineHeader();
        WriteText(mHeader.GetText());
        Log(kOwnSource, "LogFile initialized");
    });
    mWritingOwnLines = false;
    if (!completed)
        mFile.Close();
    return mFile.IsOpen();
}

void CUlLogFile::Close()
{
    const CUlMutexGuard guard(mMutex);
    if (!mFile.IsOpen())
        return;

    mWritingOwnLines = true;
    IgnoringExceptions([this] {
        Log(kOwnSource, "Closing log file");
        WriteText(("\n" + CUlDateTime::Now().GetLocalDateText() + "\n").GetText());
    });
    mWritingOwnLines = false;
    mFile.Close();
}

void CUlLogFile::WriteText(const char* text)
{
    const CUlMutexGuard guard(mMutex);
    if (!Open())
        return;
    // A text file of this system ends its lines with CR LF, and its limit counts them.
    CUlString bytes = text;
    bytes.Replace("\n", "\r\n");
    std::fputs(bytes.GetText(), mFile.GetStream());
    std::fflush(mFile.GetStream());
    if (!mWritingOwnLines && IsOverLimit())
        Rotate();
}

bool CUlLogFile::IsOverLimit() const
{
    constexpr long kBytesPerKB = 1024;
    return std::ftell(mFile.GetStream()) / kBytesPerKB > long{mLimitKB};
}

bool CUlLogFile::Rotate()
{
    const CUlMutexGuard guard(mMutex);
    // The opening moves the closed file aside.
    Close();
    return OpenGeneration(false);
}
