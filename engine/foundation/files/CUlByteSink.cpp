#include "engine/foundation/files/CUlByteSink.h"

CUlByteSink::CUlByteSink()
{
    AddClassId(GetClassId());
}

const CUlString& CUlByteSink::GetName() const
{
    return GetEmptyString();
}

bool CUlByteSink::WriteText(const CUlString& text, bool addLineEnd)
{
    CUlString lines = addLineEnd ? text + "\n" : text;
    lines.NormalizeLineEnds(CUlString::kLineEndCrLf);
    return WriteAll(lines.GetText(), lines.GetLength());
}
