/*
 * Checks that reading a debug flag as a bool or an integer converts the text stored at that
 * moment, and yields the caller's default only while no entry exists.
 */
#include "Src/frontend/DebugFlags.h"
#include "platform/core/DebugDatabase.h"

#include <gtest/gtest.h>

TEST(DebugFlags, ConvertTheStoredTextAtEachReading)
{
    constexpr std::string_view kKey = "Test.Flag";
    EXPECT_TRUE(GetDebugDatabaseBool(kKey, true));
    EXPECT_EQ(GetDebugDatabaseInt(kKey, -12), -12);

    struct Case
    {
        const char* text;
        bool asBool;
        int32_t asInt;
    };
    const Case cases[] = {{"true", true, 0},   {"TRUE", false, 0},
                          {"true ", false, 0}, {"", false, 0},
                          {"1", false, 1},     {" +010x", false, 10},
                          {"-1", false, -1},   {"4294967296", false, INT32_MAX}};
    auto& database = vodurav::debug::DebugDatabase::Instance();
    for (const Case& c : cases) {
        database.SetEntry(kKey, c.text);
        // The default is the opposite of the expected answer, so a fallback to it would show.
        EXPECT_EQ(GetDebugDatabaseBool(kKey, !c.asBool), c.asBool) << c.text;
        EXPECT_EQ(GetDebugDatabaseInt(kKey, 5), c.asInt) << c.text;
    }
    database.RemoveEntry(kKey);
}
