#include "engine/foundation/log/CUlLogFile.h"

#include "engine/foundation/cpu/CUlCPUInfo.h"
#include "engine/foundation/files/Folders.h"
#include "engine/foundation/files/NativePath.h"
#include "engine/foundation/system/MachineInfo.h"
#include "engine/foundation/text/CommandLine.h"
#include "engine/foundation/time/CUlDateTime.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

constexpr char kOwnSource[] = "UlLog";
constexpr char kOlderSuffix[] = ".old";

/// Whether this process holds the file open already: then it is the log of another engine in the
/// process, the host's or a plug-in's, which this one joins rather than moving it aside.
bool IsOpenInThisProcess(const struct stat& file)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        struct stat facts;
        const std::string number = entry.path().filename().string();
        if (fstat(std::atoi(number.c_str()), &facts) == 0 && facts.st_dev == file.st_dev &&
            facts.st_ino == file.st_ino)
            return true;
    }
    return false;
}

/// The descriptor is never a standard one: a process that closed its standard output would
/// otherwise print into the log.
FileDescriptor AboveStandardDescriptors(FileDescriptor file)
{
    if (file.IsOpen() && file.Get() <= STDERR_FILENO)
        file = FileDescriptor(fcntl(file.Get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
    return file;
}

/// The log's file, regular and of its own. A link at the path is never followed and a pipe never
/// waited for: anything but a regular file there is left alone, and the log stays closed. The file
/// before is moved aside as the older generation rather than emptied, since another name may lead
/// to it, unless `mayJoin` and another engine of the process writes it. Every write appends, so
/// that the lines of two engines stay apart.
FileDescriptor OpenLogFile(const std::string& path, bool mayJoin)
{
    constexpr int kFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    constexpr mode_t kNewFileMode = 0666; // before the umask
    struct stat facts;
    if (lstat(path.c_str(), &facts) == 0) {
        if (!S_ISREG(facts.st_mode))
            return FileDescriptor();
        if (mayJoin && IsOpenInThisProcess(facts)) {
            FileDescriptor joined(open(path.c_str(), kFlags));
            struct stat opened;
            if (!joined.IsOpen() || fstat(joined.Get(), &opened) != 0 || !S_ISREG(opened.st_mode))
                return FileDescriptor();
            return AboveStandardDescriptors(std::move(joined));
        }
        // Where the older generation cannot be replaced, its content goes as an emptying would.
        if (std::rename(path.c_str(), (path + kOlderSuffix).c_str()) != 0 &&
            unlink(path.c_str()) != 0)
            return FileDescriptor();
    }
    return AboveStandardDescriptors(
        FileDescriptor(open(path.c_str(), kFlags | O_CREAT | O_EXCL, kNewFileMode)));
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
