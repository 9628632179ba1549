/*
 * Tests the importer from load to unload, partly through the built module and partly by calling
 * its start and stop directly. A start fills the host's record and creates the client, and a stop
 * drops the client and the cached content states. Debug flags live in a database shared by the
 * whole process, so a test that sets one removes it again.
 */
#include "Src/frontend/Lifecycle.h"
#include "Src/frontend/ContentStateCache.h"
#include "Src/frontend/DebugFlags.h"
#include "host/driver/Plugin.h"
#include "host/suites/HostServices.h"
#include "platform/client/LobrinClient.h"
#include "platform/core/DebugDatabase.h"
#include "platform/core/Hashes.h"
#include "tests/support/Tools.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

using Solvane::Plugin;

TEST(Module, ExportsItsEntryAlone)
{
    EXPECT_EQ(Testing::ToolOutput({"nm", "--dynamic", "--defined-only", "--just-symbols",
                                   Plugin::GetDefaultPath()}),
              "xImportEntry\n");
}

TEST(Module, ReallyLeavesTheProcessWhenItIsUnloaded)
{
    for (int round = 0; round < 2; ++round) {
        const Plugin plugin;
        EXPECT_EQ(plugin.Send(Selector::QueryWideRecords, nullptr, nullptr),
                  ImportResult::WideRecordsSupported);
    }
    // RTLD_NOLOAD gives a handle only if the library is still in the process, so null proves that
    // destroying the last Plugin unloaded it.
    EXPECT_EQ(dlopen(Plugin::GetDefaultPath().c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    EXPECT_THROW(Plugin("/absent/Tovaline.svm"), std::runtime_error);
}

TEST(Lifecycle, StartWritesTheCapabilitiesAndNothingElse)
{
    // The bytes start as zero and are not cleared after the refused start, so a stray write by
    // either call shows up below: byte 48 must become 1, for instance, while 49 stays 0.
    std::array<uint8_t, sizeof(ImporterInfoRecord)> bytes{};
    auto* record = reinterpret_cast<ImporterInfoRecord*>(bytes.data());
    EXPECT_EQ(int32_t(InitImporter(record, nullptr)), 39);
    ASSERT_EQ(InitImporter(record, Solvane::GetHostParams()), ImportResult::Ok);

    for (size_t offset = 0; offset < 108; ++offset) {
        const bool isCapability = offset == 8 || offset == 48 || offset == 56 || offset == 68 ||
                                  offset == 72 || offset == 100 || offset == 104;
        EXPECT_EQ(bytes[offset], isCapability ? 1 : 0) << offset;
    }
    EXPECT_TRUE(vodurav::utility::Guid::StringToGUID(reinterpret_cast<char*>(&bytes[108])));
    EXPECT_EQ(GetMediaAcceleratorSuite(), &Solvane::kMediaAcceleratorSuite);
    ShutdownImporter();
}

TEST(Lifecycle, EachStartReplacesTheClientAndTheStopReleasesEverything)
{
    ImporterInfoRecord record{};
    InitImporter(&record, Solvane::GetHostParams());
    // A weak pointer watches the client without keeping it alive; a shared one would stop it from
    // ever expiring.
    const std::weak_ptr first = GetClient().Share();
    InitImporter(&record, Solvane::GetHostParams());
    const std::weak_ptr second = GetClient().Share();
    ContentStateCache::Instance().Insert({}, {u"a.mov"});
    EXPECT_TRUE(first.expired());
    EXPECT_FALSE(second.expired());
    // Found before the stop, so that its absence afterwards shows the stop emptied the cache.
    EXPECT_TRUE(ContentStateCache::Instance().Find({}));

    EXPECT_EQ(ShutdownImporter(), ImportResult::Ok);
    EXPECT_TRUE(second.expired());
    EXPECT_FALSE(IsClientAvailable());
    EXPECT_FALSE(ContentStateCache::Instance().Find({}));
}

TEST(Lifecycle, TheFileInfoVersionFollowsTheProResFlag)
{
    auto& database = vodurav::debug::DebugDatabase::Instance();
    const std::string_view key = DebugFlags::kEnableDirectProResDecode.key;
    const std::string byDefault = Plugin().GetFileInfoVersion();
    database.SetEntry(key, "0");
    EXPECT_NE(Plugin().GetFileInfoVersion(), byDefault);
    database.SetEntry(key, "7");
    // A flag set to 7 counts as on, just like one that is absent. Each Plugin() is a new
    // temporary, so the value is looked up after the change.
    EXPECT_EQ(Plugin().GetFileInfoVersion(), byDefault);
    database.RemoveEntry(key);
}

TEST(Lifecycle, TheFileInfoVersionHashesTheSeedTextAndTheProResValues)
{
    const auto expected = [](bool proRes) {
        vodurav::utility::MixHash hash;
        // The 19 characters leave out the terminating null. The text goes in before the two
        // numbers, and another order would be expected to give another hash.
        hash.Mix("QT::FileInfoVersion", 19);
        if (proRes) {
            const uint32_t one = 1;
            const uint32_t two = 2;
            hash.Mix(&one, sizeof one).Mix(&two, sizeof two);
        }
        return vodurav::utility::HashValueToGuid(hash).AsUTF8String();
    };
    const auto start = [] {
        ImporterInfoRecord record{};
        EXPECT_EQ(InitImporter(&record, Solvane::GetHostParams()), ImportResult::Ok);
        // Without the movie client there are no version numbers to mix.
        EXPECT_FALSE(IsClientAvailable());
        ShutdownImporter();
        return std::string(record.fileInfoVersion);
    };
    auto& database = vodurav::debug::DebugDatabase::Instance();
    // Set before the first start, since it is the start that decides whether there is a client.
    database.SetEntry(LobrinClient::kDisabledFlag, "true");
    // No ProRes entry is set yet, so this covers the default, which mixes in both numbers.
    EXPECT_EQ(start(), expected(true));
    database.SetEntry(DebugFlags::kEnableDirectProResDecode.key, "0");
    EXPECT_EQ(start(), expected(false));
    database.RemoveEntry(DebugFlags::kEnableDirectProResDecode.key);
    database.RemoveEntry(LobrinClient::kDisabledFlag);
}
