#include "engine/foundation/system/MachineInfo.h"

#include "engine/foundation/system/KernelFiles.h"

#include <pwd.h>
#include <unistd.h>

#include <array>

namespace {

constexpr char kPciDevices[] = "/sys/bus/pci/devices";
constexpr char kMemoryFacts[] = "/proc/meminfo";

CUlString OrUnknown(const std::string& name)
{
    return name.empty() || name == "(none)" ? "(Unknown)" : name;
}

std::string FindUserName()
{
    passwd record;
    passwd* found = nullptr;
    std::array<char, 4096> texts;
    getpwuid_r(geteuid(), &record, texts.data(), texts.size(), &found);
    return found ? found->pw_name : "";
}

/// Reads a line such as "MemTotal:  16314248 kB".
uint64_t ReadByteCount(const char* file, std::string_view key)
{
    return CUlString(ReadKernelValue(file, key)).GetUInt64Value() * 1024;
}

} // namespace

CUlString GetMachineName()
{
    static const CUlString name = OrUnknown(ReadKernelValue("/proc/sys/kernel/hostname"));
    return name;
}

CUlString GetDomainName()
{
    static const CUlString name = OrUnknown(ReadKernelValue("/proc/sys/kernel/domainname"));
    return name;
}

CUlString GetUserName()
{
    static const CUlString name = OrUnknown(FindUserName());
    return name;
}

CUlString GetDisplayText()
{
    static const CUlString text = FindPrimaryDisplay(kPciDevices);
    return text;
}

CUlString GetDriverText(const CUlString& displayId)
{
    static const CUlString text = FindDisplayDriver(kPciDevices, displayId);
    return text;
}

CUlString FindPrimaryDisplay(const std::string& devicesFolder)
{
    for (const auto& device : ListKernelFolder(devicesFolder)) {
        if (ReadKernelValue(device / "boot_vga") == "1")
            return ReadKernelValue(device / "modalias");
    }
    return "Display not detectable";
}

CUlString FindDisplayDriver(const std::string& devicesFolder, const CUlString& displayId)
{
    CUlString text = "Driver not detectable";
    const auto devices = ListKernelFolder(devicesFolder);
    for (auto device = devices.rbegin(); device != devices.rend(); ++device) {
        // A device that names no hardware would match every display.
        const CUlString deviceId = ReadKernelValue(*device / "modalias");
        if (deviceId.IsEmpty() || !displayId.StartsWith(deviceId, false))
            continue;
        const CUlString driver = ReadKernelValue(*device / "uevent", "DRIVER=");
        if (driver.IsEmpty())
            continue;
        const CUlString version = ReadKernelValue(*device / "driver/module/version");
        if (!version.IsEmpty())
            return driver + ", Version: " + version;
        text = driver;
    }
    return text;
}

uint64_t GetMemoryMB(bool available)
{
    const uint64_t bytes =
        available ? GetProcessWorkingSetBytes() + ReadByteCount(kMemoryFacts, "MemAvailable:")
                  : ReadByteCount(kMemoryFacts, "MemTotal:");
    return bytes >> 20;
}

uint64_t GetProcessWorkingSetBytes()
{
    return ReadByteCount("/proc/self/status", "VmRSS:");
}
