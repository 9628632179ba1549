// Loading a LUT from a file, through the cache.
#include "engine/look/lut/CUl3DLUT.h"

#include "engine/foundation/files/CUlFile.h"
#include "engine/foundation/files/CUlHeapBuffer.h"
#include "engine/foundation/files/Paths.h"
#include "engine/look/lut/LutCache.h"
#include "engine/look/lut/readers/ParseLutFile.h"
#include "engine/settings/global/CUlGlobalSettings.h"

namespace Kestrine {

bool CUl3DLUT::LoadFromFile(const CUlString& name, bool upsample, ELutKind kind,
                            bool allowTransformation)
{
    CUlString path = name;
    if (!IsAbsolutePath(name))
        CUlGlobalSettings::Instance().FindLUTFile(path, name);
    CUlFile file;
    if (!file.Open(path) || !file.ReadTimeStamps())
        return false;

    // The time stamp makes a changed file miss the cache, and the options are part of the key
    // because they alter the parsed table.
    const LutCache::FileKey key{path, file.GetModificationTime().GetTime(),
                                ShouldUpsampleLuts(upsample), allowTransformation};
    // The key leaves out `kind`, so a hit still has to be checked for it. One of the wrong kind
    // stays in `cached`, and the file is parsed instead.
    if (CUl3DLUT cached; LutCache::LookUpFile(key, cached) && IsOfKind(cached, kind)) {
        *this = std::move(cached);
        return true;
    }

    CUlHeapBuffer bytes;
    if (!bytes.ReadFromFile(file, 0, CUlHeapBuffer::kWholeFile, 0, kMaxFileSize) ||
        !ParseLutFile(*this, bytes.GetData(), bytes.GetSize(), key.upsampled, kind,
                      allowTransformation))
        return false;
    // This has to come before registering: the cache entry takes over the name, and renaming the
    // LUT once its table is lent would copy that table.
    SetName(path);
    LutCache::RegisterFile(key, *this);
    return true;
}

} // namespace Kestrine
