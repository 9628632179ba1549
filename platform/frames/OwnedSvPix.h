// An SvPix handle that is disposed of when it goes out of scope.
#pragma once

#include "platform/frames/VideoFrames.h"

#include <utility>

namespace QB {

class OwnedSvPix
{
public:
    OwnedSvPix() = default;
    explicit OwnedSvPix(SvPix pix) : mPix(pix) {}
    OwnedSvPix(OwnedSvPix&& other) noexcept : mPix(other.Release()) {}
    ~OwnedSvPix() { Reset(); }

    OwnedSvPix& operator=(OwnedSvPix&& other) noexcept
    {
        std::swap(mPix, other.mPix);
        return *this;
    }

    SvPix Get() const { return mPix; }
    explicit operator bool() const { return mPix != nullptr; }

    /// The place for a function to put a new handle.
    SvPix* Receive()
    {
        Reset();
        return &mPix;
    }

    SvPix Release() { return std::exchange(mPix, nullptr); }
    void Reset() { DisposeSvPixFromVideoFrame(Release()); }

private:
    SvPix mPix = nullptr;
};

} // namespace QB
