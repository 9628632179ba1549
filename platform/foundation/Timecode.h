// A time that knows how it is displayed.
#pragma once

#include "platform/mediatypes/FrameRate.h"

namespace KVL {

class Timecode
{
public:
    Timecode(int64_t time, zelmediatypes::FrameRate rate, zelmediatypes::TimeDisplay display)
        : mFields(zelmediatypes::SplitTime(time, rate, display))
    {}

    /// Hours, minutes, seconds and frames.
    zelmediatypes::TimecodeFields GetHMSF() const { return mFields; }

private:
    zelmediatypes::TimecodeFields mFields;
};

} // namespace KVL
