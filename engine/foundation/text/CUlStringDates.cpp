// Conversions between CUlString and calendar time.
#include "engine/foundation/text/CUlString.h"
#include "engine/foundation/time/CUlDateTime.h"

CUlString CUlString::FromDateTime(const CUlDateTime& time, bool local)
{
    return local ? time.GetLocalDateTimeText() : time.GetUTCText();
}

bool CUlString::ToDateTime(CUlDateTime& time) const
{
    const CUlDateTime parsed = CUlDateTime::ParseUTC(*this);
    if (parsed.IsSet())
        time = parsed;
    return parsed.IsSet();
}

CUlString MakeTimeStampName()
{
    const CUlDateTime now = CUlDateTime::Now();
    CUlString name = "_d" + now.GetLocalDateText() + "_t" + now.GetLocalTimeText();
    name.SanitizeName('-');
    return name;
}
