// A moment of calendar time, in whole seconds since 1970-01-01 00:00:00 UTC. The calendar runs
// from 1970 to 3000; other moments have no fields and no texts.
#pragma once

#include "engine/foundation/text/CUlString.h"

class CUlDateTime
{
public:
    static constexpr int64_t kNotSet = -1;

    /// A Windows FILETIME: steps of 100 ns since 1601-01-01 00:00:00 UTC.
    struct SFileTime
    {
        uint64_t ticks;
    };

    /// The current time.
    CUlDateTime();
    explicit constexpr CUlDateTime(int64_t seconds) : mTime(seconds) {}
    /// Local time; months and days count from 1.
    CUlDateTime(int year, int month, int day, int hour, int minute, int second);
    explicit CUlDateTime(SFileTime fileTime);

    static CUlDateTime Now() { return {}; }
    /// Reads "year-month-day hour:minute:second" as UTC; not set on failure.
    static CUlDateTime ParseUTC(CUlString text);
    /// Reads "year-month-day" as local midnight; not set on failure.
    static CUlDateTime ParseDate(CUlString text);
    /// Makes later conversions follow the current time-zone settings.
    static void ResetTimeZone();

    int64_t GetTime() const { return mTime; }
    bool IsSet() const { return mTime != kNotSet; }
    void Invalidate() { mTime = kNotSet; }
    bool operator==(const CUlDateTime&) const = default;

    // The fields are local. Without a calendar date, month, day and quarter are 1 and the rest 0.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    /// 0 is Sunday.
    int GetWeekday() const;
    /// 0 is 1 January.
    int GetDayOfYear() const;
    int GetQuarter() const;

    // A field beyond its range carries over: 32 January is 1 February.
    void SetYear(int year);
    void SetMonth(int month);
    void SetDay(int day);
    void SetHour(int hour);
    void SetMinute(int minute);
    void SetSecond(int second);

    /// "2014-02-03 13:05:09"
    CUlString GetUTCText() const;
    /// "2014-02-03"
    CUlString GetDateText(bool local) const;
    /// "13:05:09" or "01:05:09:PM"
    CUlString GetTimeText(bool use24Hours, bool local) const;
    // These three follow the user's locale.
    CUlString GetLocalDateText() const;
    CUlString GetLocalTimeText() const;
    CUlString GetLocalDateTimeText() const;

    /// The translated name of month 1 to 12.
    static CUlString GetMonthName(int month);

private:
    int64_t mTime;
};
