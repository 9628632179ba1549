/*
 * Compares machine facts with the output of system tools, and feeds the adapter and display
 * lookups with small folder trees laid out like Linux's sysfs. Since those lookups take a root
 * path, a test can add one file at a time and watch the answer change.
 */
#include "engine/foundation/system/MachineInfo.h"
#include "engine/foundation/system/CUlMacAddresses.h"
#include "tests/support/Scratch.h"
#include "tests/support/Tools.h"

#include <gtest/gtest.h>

using Testing::WriteFile;

namespace {

TEST(MachineInfo, AgreesWithTheSystemsTools)
{
    EXPECT_EQ(GetMachineName() + "\n", Testing::ToolOutput({"uname", "-n"}));
    const Testing::ToolResult user = Testing::RunTool({"id", "-un"});
    // The id tool fails when the user's number has no name, and then the placeholder is expected.
    EXPECT_EQ(GetUserName() + "\n", user.exitCode == 0 ? user.out : "(Unknown)\n");

    EXPECT_GT(GetProcessWorkingSetBytes(), 1u << 20);
    // The shift by 20 turns bytes into megabytes, to match the other side.
    EXPECT_GT(GetMemoryMB(true), GetProcessWorkingSetBytes() >> 20);
    EXPECT_LE(GetMemoryMB(true), GetMemoryMB(false));
}

TEST(MachineInfo, ListsSixBytesForEveryAdapterButTheLoopback)
{
    const Testing::ScratchFolder net;
    EXPECT_EQ(CUlMacAddresses(net.Path()).GetCount(), 0u);
    WriteFile(net / "eth0/address", "02:42:ac:11:00:0b\n");
    WriteFile(net / "lo/address", "00:00:00:00:00:00\n");
    WriteFile(net / "lo/type", "772\n");
    // The four bytes here are padded with zeros to six. The loopback is left out, so sit0 takes
    // index 1 and index 2 is past the end.
    WriteFile(net / "sit0/address", "0a:00:00:01\n");

    const CUlMacAddresses addresses(net.Path());
    EXPECT_EQ(addresses.GetMacText(0), "02:42:AC:11:00:0B");
    EXPECT_EQ(addresses.GetMacText(1) + " " + addresses.GetDescription(1),
              "0A:00:00:01:00:00 sit0");
    EXPECT_EQ(addresses.GetMacText(2), "");
}

TEST(MachineInfo, FindsThePrimaryDisplayAndPrefersADriverWithAVersion)
{
    const Testing::ScratchFolder pci;
    EXPECT_EQ(FindPrimaryDisplay(pci.Path()), "Display not detectable");
    // Slot 1 alone has boot_vga set, so its id wins although slot 0 comes first. Slots 1 and 2
    // share an id, to make the driver lookup choose between them.
    for (const auto& [slot, id] : {std::pair{"0", "pci:b"}, {"1", "pci:a"}, {"2", "pci:a"}}) {
        WriteFile(pci / slot / "modalias", std::string(id) + "\n");
        WriteFile(pci / slot / "uevent", std::string("PCI_CLASS=30000\nDRIVER=gfx") + slot + "\n");
        WriteFile(pci / slot / "boot_vga", *slot == '1' ? "1\n" : "0\n");
    }
    WriteFile(pci / "3/uevent", "DRIVER=bridge\n");
    EXPECT_EQ(FindPrimaryDisplay(pci.Path()), "pci:a");
    EXPECT_EQ(FindDisplayDriver(pci.Path(), "pci:c"), "Driver not detectable");
    EXPECT_EQ(FindDisplayDriver(pci.Path(), "PCI:A"), "gfx1");
    // Without versions the answer was gfx1. A version on the second match now makes it win.
    WriteFile(pci / "2/driver/module/version", "5.1\n");
    EXPECT_EQ(FindDisplayDriver(pci.Path(), "pci:a"), "gfx2, Version: 5.1");
}

} // namespace
