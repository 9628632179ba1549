/*
 * Converts between a count of seconds and calendar fields with the C library's time functions, and
 * writes and reads texts of such moments. Getters split the count afresh on each call through
 * GetField; setters split it, replace one field and let mktime rebuild the count in SetField.
 * Results outside the calendar become kNotSet in WithinCalendar, and from then on getters give
 * their fallbacks, setters do nothing and the date and time texts are empty.
 */
#include "engine/foundation/time/CUlDateTime.h"

#include "engine/foundation/text/CUlLocalization.h"

#include <algorithm>
#include <array>
#include <clocale>
#include <ctime>
#include <optional>

namespace {

constexpr int kBaseYear = 1900;
constexpr int64_t kLastSecond = 32'535'215'999; // 3000-12-31 23:59:59
constexpr uint64_t kFileTicksPerSecond = 10'000'000;
// 134,774 days of 86,400 seconds.
constexpr int64_t kSecondsFrom1601To1970 = 11'644'473'600;
constexpr int kSystemDecidesDaylightSaving = -1;

/// Names for newlocale. The process's own locale is the host's business and is never changed.
constexpr char kFixedLocale[] = "C";
constexpr char kUserLocale[] = "";

int64_t WithinCalendar(int64_t time)
{
    // mktime and timegm report failure as -1, which comes out as kNotSet here without a check of
    // its own. The limits apply to the UTC count: at UTC+1, local midnight of 1970-01-01 is -3600
    // and so not set.
    return time >= 0 && time <= kLastSecond ? time : CUlDateTime::kNotSet;
}

std::optional<tm> ToFields(time_t time, bool local)
{
    tm fields;
    if (WithinCalendar(time) == CUlDateTime::kNotSet ||
        !(local ? localtime_r(&time, &fields) : gmtime_r(&time, &fields)))
        return std::nullopt;
    return fields;
}

int Rebased(int value, int base)
{
    // Subtracted in 64 bits and held at INT32_MIN, since a very low year minus 1900 would overflow
    // an int. No base is negative, so the upper end needs no limit.
    return static_cast<int>(std::max<int64_t>(int64_t{value} - base, INT32_MIN));
}

tm MakeFields(int year, int month, int day, int hour, int minute, int second)
{
    return {.tm_sec = second,
            .tm_min = minute,
            .tm_hour = hour,
            .tm_mday = day,
            .tm_mon = Rebased(month, 1),
            .tm_year = Rebased(year, kBaseYear),
            .tm_isdst = kSystemDecidesDaylightSaving};
}

int GetField(int64_t time, int tm::*field, int base = 0, int fallback = 0)
{
    const std::optional<tm> fields = ToFields(time, true);
    return fields ? (*fields).*field + base : fallback;
}

void SetField(int64_t& time, int tm::*field, int value, int base = 0)
{
    std::optional<tm> fields = ToFields(time, true);
    if (!fields)
        return;
    (*fields).*field = Rebased(value, base);
    // A step into the other season must keep the hour; a step within the hour that autumn repeats
    // must stay in it.
    if (field != &tm::tm_min && field != &tm::tm_sec)
        fields->tm_isdst = kSystemDecidesDaylightSaving;
    // mktime carries fields over, and the untouched ones take part: month 2 set on 2014-01-31
    // gives 2014-03-03. A result beyond the calendar unsets the time, after which later setters
    // change nothing.
    time = WithinCalendar(mktime(&*fields));
}

CUlString FormatTime(int64_t time, bool local, const char* format, const char* localeName)
{
    const std::optional<tm> fields = ToFields(time, local);
    if (!fields)
        return {};

    locale_t locale = newlocale(LC_TIME_MASK, localeName, nullptr);
    // newlocale fails for a locale that the system does not have; the text then uses the fixed
    // one.
    if (!locale)
        locale = newlocale(LC_TIME_MASK, kFixedLocale, nullptr);
    std::array<char, 256> text;
    // A text that does not fit gives length 0 and leaves the buffer's contents unspecified, so the
    // string is built from the length and not up to a NUL.
    const size_t length = strftime_l(text.data(), text.size(), format, &*fields, locale);
    freelocale(locale);
    return CUlString(text.data(), static_cast<uint32_t>(length));
}

struct SFieldSyntax
{
    const char* delimiter;
    uint32_t min;
    uint32_t max;
};

constexpr size_t kDateFieldCount = 3;
// One row per field in reading order: the delimiter that ends it, then its least and greatest
// value. Days go up to 31 in each month, so 2014-02-31 passes and mktime or timegm carries it to
// 2014-03-03; second 60 is refused.
constexpr std::array<SFieldSyntax, 6> kFieldSyntax = {
    {{"-", 0, INT32_MAX}, {"-", 1, 12}, {" ", 1, 31}, {":", 0, 23}, {":", 0, 59}, {"", 0, 59}}};

/// Reads the first `count` fields, the last of which takes the rest of the text.
std::optional<tm> ParseFields(CUlString text, size_t count)
{
    text.Trim();
    // Fields beyond `count` stay 0, which makes ParseDate's result midnight.
    std::array<int, kFieldSyntax.size()> values{};
    for (size_t i = 0; i < count; ++i) {
        const SFieldSyntax& syntax = kFieldSyntax[i];
        CUlString token = text;
        uint32_t value = 0;
        if ((i + 1 < count && !text.ExtractToken(syntax.delimiter, token)) ||
            !token.ToUInt(value, syntax.min, syntax.max))
            return std::nullopt;
        values[i] = static_cast<int>(value);
    }
    return MakeFields(values[0], values[1], values[2], values[3], values[4], values[5]);
}

} // namespace

CUlDateTime::CUlDateTime() : mTime(time(nullptr)) {}

CUlDateTime::CUlDateTime(int year, int month, int day, int hour, int minute, int second)
{
    tm fields = MakeFields(year, month, day, hour, minute, second);
    mTime = WithinCalendar(mktime(&fields));
}

// Dividing first drops the part of a second and brings any 64-bit tick count into the range of
// int64_t. The subtraction can then go below 0 for moments before 1970, which end up not set.
// 116,444,736,000,000,000 ticks give 0.
CUlDateTime::CUlDateTime(SFileTime fileTime)
    : mTime(WithinCalendar(int64_t(fileTime.ticks / kFileTicksPerSecond) - kSecondsFrom1601To1970))
{}

CUlDateTime CUlDateTime::ParseUTC(CUlString text)
{
    std::optional<tm> fields = ParseFields(std::move(text), kFieldSyntax.size());
    return CUlDateTime(fields ? WithinCalendar(timegm(&*fields)) : kNotSet);
}

CUlDateTime CUlDateTime::ParseDate(CUlString text)
{
    std::optional<tm> fields = ParseFields(std::move(text), kDateFieldCount);
    return CUlDateTime(fields ? WithinCalendar(mktime(&*fields)) : kNotSet);
}

void CUlDateTime::ResetTimeZone()
{
    // localtime_r, unlike localtime, need not read the zone settings again by itself.
    tzset();
}

int CUlDateTime::GetYear() const
{
    return GetField(mTime, &tm::tm_year, kBaseYear);
}

int CUlDateTime::GetMonth() const
{
    return GetField(mTime, &tm::tm_mon, 1, 1);
}

int CUlDateTime::GetDay() const
{
    return GetField(mTime, &tm::tm_mday, 0, 1);
}

int CUlDateTime::GetHour() const
{
    return GetField(mTime, &tm::tm_hour);
}

int CUlDateTime::GetMinute() const
{
    return GetField(mTime, &tm::tm_min);
}

int CUlDateTime::GetSecond() const
{
    return GetField(mTime, &tm::tm_sec);
}

int CUlDateTime::GetWeekday() const
{
    return GetField(mTime, &tm::tm_wday);
}

int CUlDateTime::GetDayOfYear() const
{
    return GetField(mTime, &tm::tm_yday);
}

int CUlDateTime::GetQuarter() const
{
    // Months 1 to 3 give 3/3 to 5/3, which is 1; month 4 gives 6/3, which is 2.
    return (GetMonth() + 2) / 3;
}

void CUlDateTime::SetYear(int year)
{
    SetField(mTime, &tm::tm_year, year, kBaseYear);
}

void CUlDateTime::SetMonth(int month)
{
    SetField(mTime, &tm::tm_mon, month, 1);
}

void CUlDateTime::SetDay(int day)
{
    SetField(mTime, &tm::tm_mday, day);
}

void CUlDateTime::SetHour(int hour)
{
    SetField(mTime, &tm::tm_hour, hour);
}

void CUlDateTime::SetMinute(int minute)
{
    SetField(mTime, &tm::tm_min, minute);
}

void CUlDateTime::SetSecond(int second)
{
    SetField(mTime, &tm::tm_sec, second);
}

CUlString CUlDateTime::GetUTCText() const
{
    return FormatTime(mTime, false, "%Y-%m-%d %H:%M:%S", kFixedLocale);
}

CUlString CUlDateTime::GetDateText(bool local) const
{
    return FormatTime(mTime, local, "%Y-%m-%d", kFixedLocale);
}

CUlString CUlDateTime::GetTimeText(bool use24Hours, bool local) const
{
    // The 12-hour form writes midnight as 12: 00:05:09 becomes "12:05:09:AM".
    return FormatTime(mTime, local, use24Hours ? "%H:%M:%S" : "%I:%M:%S:%p", kFixedLocale);
}

CUlString CUlDateTime::GetLocalDateText() const
{
    return FormatTime(mTime, true, "%x", kUserLocale);
}

CUlString CUlDateTime::GetLocalTimeText() const
{
    return FormatTime(mTime, true, "%X", kUserLocale);
}

CUlString CUlDateTime::GetLocalDateTimeText() const
{
    return FormatTime(mTime, true, "%c", kUserLocale);
}

CUlString CUlDateTime::GetMonthName(int month)
{
    static constexpr std::array kKeys = {"$$$/Months/January=January",
                                         "$$$/Months/February=February",
                                         "$$$/Months/March=March",
                                         "$$$/Months/April=April",
                                         "$$$/Months/May=May",
                                         "$$$/Months/June=June",
                                         "$$$/Months/July=July",
                                         "$$$/Months/August=August",
                                         "$$$/Months/September=September",
                                         "$$$/Months/October=October",
                                         "$$$/Months/November=November",
                                         "$$$/Months/December=December"};

    // Checked as signed numbers before the cast, which would turn month 0 into a huge index.
    const bool valid = month >= 1 && month <= std::ssize(kKeys);
    return TranslateKeyString(valid ? kKeys[size_t(month - 1)]
                                    : "$$$/Months/Invalid=Invalid Month");
}
