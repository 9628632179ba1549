// Reads the private atoms in which a DNxHD or IMX track says what flavour its frames are.
#pragma once

#include "platform/container/IQTTrack.h"

class AvidQTMetaHelper
{
public:
    explicit AvidQTMetaHelper(QT::IQTTrackRef track);

    /// Whether the track has every atom that its codec calls for. The other questions throw
    /// unless it has.
    bool GotAllData() const { return mGotAllData; }

    uint32_t GetDNxHDCompressionID() const;
    bool GetIsRGB() const;
    /// More than 8 bits.
    bool GetIsDeep() const;
    bool GetHasFields() const;
    /// Whether no later sample description names another compression ID.
    bool GetAllImageDescriptionsIdentical() const;

private:
    void RequireData(std::string_view operation) const;

    QT::IQTTrackRef mTrack;
    bool mGotAllData = false;
    uint32_t mCompressionId = 0;
    bool mHasFields = false;
};
