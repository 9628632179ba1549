#include "engine/foundation/time/CUlDateTime.h"
#include "tests/support/Environment.h"

#include <gtest/gtest.h>

namespace {

/// One hour ahead of UTC, two in summer. The expected seconds come from GNU date.
class DateTime : public testing::Test
{
protected:
    DateTime() { CUlDateTime::ResetTimeZone(); }
    static void TearDownTestSuite() { CUlDateTime::ResetTimeZone(); }

    Testing::ScopedVariable mZone{"TZ", "CET-1CEST,M3.5.0,M10.5.0/3"};
    Testing::ScopedVariable mLocale{"LC_ALL", "C"};
};

TEST_F(DateTime, ParsesUTC)
{
    const std::pair<const char*, int64_t> cases[] = {
        {"1970-01-01 00:00:00", 0},          {" 2014-2-3 4:5:6\n", 1391400306},
        {"2014-02-30 10:00:00", 1393754400}, {"2014-02-03T04:05:06", -1},
        {"1969-12-31 23:59:58", -1},         {"2014-13-01 00:00:00", -1},
        {"2014-02-03 24:00:00", -1},         {"2014-02-03 04:05", -1},
        {"4294967295-01-01 0:0:0", -1},      {"", -1}};
    for (const auto& [text, seconds] : cases)
        EXPECT_EQ(CUlDateTime::ParseUTC(text).GetTime(), seconds) << text;
    EXPECT_EQ(CUlDateTime::ParseDate("2014-07-01").GetUTCText(), "2014-06-30 22:00:00");
    EXPECT_FALSE(CUlDateTime::ParseDate("2014-07").IsSet());
}

TEST_F(DateTime, FieldsAndTextsAreLocalOrUTCAsAsked)
{
    const CUlDateTime time(2014, 11, 3, 0, 5, 9);
    EXPECT_EQ(time.GetTime(), 1414969509);
    EXPECT_EQ((std::array{time.GetYear(), time.GetMonth(), time.GetDay(), time.GetHour(),
                          time.GetMinute(), time.GetSecond(), time.GetWeekday(),
                          time.GetDayOfYear(), time.GetQuarter()}),
              (std::array{2014, 11, 3, 0, 5, 9, 1, 306, 4}));
    EXPECT_EQ(time.GetDateText(true) + " " + time.GetDateText(false), "2014-11-03 2014-11-02");
    EXPECT_EQ(time.GetTimeText(true, true), "00:05:09");
    EXPECT_EQ(time.GetTimeText(false, false), "11:05:09:PM");
    EXPECT_EQ(time.GetLocalDateText() + " " + time.GetLocalTimeText(), "11/03/14 00:05:09");
    EXPECT_EQ(time.GetLocalDateTimeText(), "Mon Nov  3 00:05:09 2014");
    EXPECT_EQ(CUlDateTime(CUlDateTime::SFileTime{130594431090000000}), time);
}

TEST_F(DateTime, SettersCarryOverAndKeepTheHourAcrossSeasons)
{
    CUlDateTime time(2014, 1, 15, 12, 0, 0);
    time.SetDay(32);
    EXPECT_EQ(time.GetUTCText(), "2014-02-01 11:00:00");
    time.SetMonth(7);
    time.SetYear(2015);
    EXPECT_EQ(time.GetUTCText(), "2015-07-01 10:00:00");
    time.SetHour(25);
    time.SetSecond(61);
    EXPECT_EQ(time.GetUTCText(), "2015-07-01 23:01:01");

    CUlDateTime repeatedHour = CUlDateTime::ParseUTC("2014-10-26 01:10:00");
    repeatedHour.SetMinute(20);
    EXPECT_EQ(repeatedHour.GetUTCText(), "2014-10-26 01:20:00");
}

TEST_F(DateTime, AnUnsetValueHasFallbacksAndStaysUnset)
{
    CUlDateTime time(CUlDateTime::SFileTime{0});
    time.SetYear(2000);
    EXPECT_FALSE(time.IsSet());
    EXPECT_EQ((std::array{time.GetYear(), time.GetMonth(), time.GetDay(), time.GetQuarter()}),
              (std::array{0, 1, 1, 1}));
    EXPECT_EQ(time.GetUTCText() + time.GetLocalDateText(), "");
    EXPECT_EQ(CUlDateTime::GetMonthName(12), "December");
    EXPECT_EQ(CUlDateTime::GetMonthName(13), "Invalid Month");
}

} // namespace
