// Storage, assignment, formatting and sub-strings of CUlString.
#include "engine/foundation/text/CUlString.h"

#include "engine/foundation/hash/NameHash.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <ostream>

namespace {
std::string_view UpToNul(const char* text, uint32_t count)
{
    if (!text)
        return {};
    return {text, count == CUlString::kAll ? std::strlen(text) : strnlen(text, count)};
}

std::string_view UpToNul(std::string_view text)
{
    return text.substr(0, text.find('\0'));
}

/// Puts the calling thread into the "C" locale, whatever the host has chosen for the process.
class ScopedPlainLocale
{
public:
    ScopedPlainLocale() : mPlain(newlocale(LC_ALL_MASK, "C", nullptr)), mPrevious(uselocale(mPlain))
    {}
    ScopedPlainLocale(const ScopedPlainLocale&) = delete;
    ScopedPlainLocale& operator=(const ScopedPlainLocale&) = delete;
    ~ScopedPlainLocale()
    {
        uselocale(mPrevious);
        if (mPlain)
            freelocale(mPlain);
    }

private:
    locale_t mPlain;
    locale_t mPrevious;
};
} // namespace

CUlString& CUlString::operator=(const CUlString& other)
{
    mBuffer.assign(other.View());
    mStart = 0;
    return *this;
}

CUlString& CUlString::operator=(CUlString&& other) noexcept
{
    CUlString taken(std::move(other));
    Swap(taken);
    return *this;
}

void CUlString::Assign(const char* text, uint32_t count)
{
    Assign(UpToNul(text, count));
}

void CUlString::Assign(std::string_view text)
{
    mBuffer.assign(UpToNul(text));
    mStart = 0;
}

void CUlString::Append(const char* text, uint32_t count)
{
    Append(UpToNul(text, count));
}

void CUlString::Append(std::string_view text)
{
    mBuffer.append(UpToNul(text));
    // A string used as a queue must not grow for ever. Done last: `text` may be our own.
    if (mStart > GetLength())
        mBuffer.erase(0, std::exchange(mStart, 0));
}

void CUlString::Append(char c)
{
    Append(std::string_view(&c, 1));
}

CUlString& CUlString::operator+=(const char* text)
{
    Append(text);
    return *this;
}

CUlString& CUlString::operator+=(std::string_view text)
{
    Append(text);
    return *this;
}

CUlString& CUlString::operator+=(char c)
{
    Append(c);
    return *this;
}

void CUlString::Swap(CUlString& other) noexcept
{
    mBuffer.swap(other.mBuffer);
    std::swap(mStart, other.mStart);
}

void CUlString::Empty()
{
    mBuffer.clear();
    mStart = 0;
}

uint32_t CUlString::Take(CUlString text)
{
    Swap(text);
    return GetLength();
}

void CUlString::Reserve(uint32_t needed)
{
    if (mStart + needed <= mBuffer.capacity() + 1)
        return;
    mBuffer.erase(0, std::exchange(mStart, 0));
    mBuffer.reserve(needed);
}

char* CUlString::GetBuffer(uint32_t size)
{
    mBuffer.resize(mStart + size);
    return Bytes().data();
}

uint32_t CUlString::ReleaseBuffer()
{
    mBuffer.resize(mStart + UpToNul(View()).size());
    return GetLength();
}

void CUlString::Format(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    FormatV(format, arguments);
    va_end(arguments);
}

void CUlString::FormatV(const char* format, va_list arguments)
{
    const ScopedPlainLocale plainLocale;
    va_list forMeasuring;
    va_copy(forMeasuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, forMeasuring);
    va_end(forMeasuring);

    CUlString result;
    if (length > 0)
        std::vsnprintf(result.GetBuffer(length), size_t(length) + 1, format, arguments);
    result.ReleaseBuffer();
    Swap(result);
}

void CUlString::SetAt(uint32_t index, char c)
{
    if (index < GetLength())
        Bytes()[index] = c;
}

CUlString CUlString::Mid(uint32_t start, uint32_t count) const
{
    return View().substr(std::min(start, GetLength()), count);
}

CUlString CUlString::Right(uint32_t count) const
{
    return Mid(GetLength() - std::min(count, GetLength()));
}

uint32_t CUlString::GetHash(bool ignoreCase) const
{
    return NameHash(View(), ignoreCase);
}

CUlString operator+(CUlString left, const CUlString& right)
{
    left += right;
    return left;
}

CUlString operator+(CUlString left, const char* right)
{
    left += right;
    return left;
}

CUlString operator+(CUlString left, char right)
{
    left += right;
    return left;
}

CUlString operator+(const char* left, const CUlString& right)
{
    return CUlString(left) + right;
}

CUlString operator+(char left, const CUlString& right)
{
    return CUlString(left) + right;
}

std::ostream& operator<<(std::ostream& stream, const CUlString& text)
{
    return stream << text.View();
}

const CUlString& GetEmptyString()
{
    static const CUlString empty;
    return empty;
}
