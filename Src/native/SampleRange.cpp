/*
 * Compares a sample's byte range with the file's present size.
 */
#include "Src/native/SampleRange.h"

#include "platform/foundation/File.h"

bool IsSampleInFile(std::u16string_view path, uint64_t offset, uint64_t size)
{
    uint64_t fileSize = 0;
    if (KVL::Failed(KVL::File::SizeOnDisk(path, fileSize))) {
        return true;
    }
    // Subtracting avoids an overflow of offset + size: in 100 bytes, offset 90 allows size 10, not
    // 11.
    return offset <= fileSize && size <= fileSize - offset;
}
