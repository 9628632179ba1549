#include "Src/native/SampleRange.h"

#include "platform/foundation/File.h"

bool IsSampleInFile(std::u16string_view path, const QT::SampleEntry& sample)
{
    uint64_t fileSize = 0;
    if (KVL::Failed(KVL::File::SizeOnDisk(path, fileSize))) {
        return true;
    }
    return sample.offset <= fileSize && sample.size <= fileSize - sample.offset;
}
