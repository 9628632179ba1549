// The suites through which a plug-in reaches the frame cache.
#include "host/suites/FrameCache.h"
#include "host/suites/HostServices.h"
#include "platform/frames/VideoFrames.h"

#include <new>

namespace Solvane {
namespace {

using Key = FrameCache::Key;

SuiteResult Add(const Key& key, SvPix pix)
{
    if (!pix) {
        return kSuiteBadArgument;
    }
    // Nothing may be thrown back into the plug-in.
    try {
        FrameCache::Instance().Add(key, QB::GetVideoFrameFromSvPix(pix));
    } catch (const std::bad_alloc&) {
        return kSuiteOutOfMemory;
    }
    return kSuiteOk;
}

SuiteResult Find(const Key& key, SvPix* pix, std::span<const FrameFormat> formats = {})
{
    if (!pix) {
        return kSuiteBadArgument;
    }
    try {
        *pix = QB::NewSvPixFromVideoFrame(FrameCache::Instance().Find(key, formats));
    } catch (const std::bad_alloc&) {
        *pix = nullptr;
        return kSuiteOutOfMemory;
    }
    // A null result counts as not found, while lack of memory has already returned a code of its
    // own, so the plug-in can tell the two apart.
    return *pix ? kSuiteOk : kSuiteNotFound;
}

SuiteResult AddFrame(uint32_t poolId, int32_t streamKey, SvPix pix, int32_t frame, const void*,
                     int32_t)
{
    // The last two arguments are not part of the key: calls that differ only in them reach the
    // same entry.
    return Add({Key::Kind::Frame, poolId, streamKey, frame}, pix);
}

SuiteResult GetFrame(uint32_t poolId, int32_t streamKey, int32_t frame, int32_t formatCount,
                     const FrameFormat* formats, SvPix* pix, const void*, int32_t)
{
    // A negative count would turn into a huge size_t below. No formats at all is allowed, even
    // with a null pointer, and finds the frame in any format.
    if (formatCount < 0 || (formatCount > 0 && !formats)) {
        return kSuiteBadArgument;
    }
    return Find({Key::Kind::Frame, poolId, streamKey, frame}, pix, {formats, size_t(formatCount)});
}

SuiteResult AddRawBuffer(uint32_t poolId, SvPix pix, int64_t index)
{
    // The stream key is fixed at 0, so samples are told apart by pool and index alone.
    return Add({Key::Kind::RawBuffer, poolId, 0, index}, pix);
}

SuiteResult GetRawBuffer(uint32_t poolId, int64_t index, SvPix* pix)
{
    return Find({Key::Kind::RawBuffer, poolId, 0, index}, pix);
}

SuiteResult AddNamedFrame(const char* key, SvPix pix)
{
    // No pool is given, so the key keeps kNoDecoderPool and a name means the same block to all
    // callers.
    return Add({.kind = Key::Kind::Named, .name = key}, pix);
}

SuiteResult GetNamedFrame(const char* key, SvPix* pix)
{
    return Find({.kind = Key::Kind::Named, .name = key}, pix);
}

SuiteResult ReserveMemory(uint32_t poolId, uint32_t bytes)
{
    // No exception crosses the suite into the plug-in.
    try {
        // Sets the pool's total rather than adding to it: 100 and then 40 leaves 40 reserved, and
        // 0 releases it.
        FrameCache::Instance().Reserve(poolId, bytes);
    } catch (const std::bad_alloc&) {
        return kSuiteOutOfMemory;
    }
    return kSuiteOk;
}

} // namespace

const SvPixCacheSuite kSvPixCacheSuite{AddFrame,     GetFrame,      AddRawBuffer,
                                       GetRawBuffer, AddNamedFrame, GetNamedFrame};
const MemoryManagerSuite kMemoryManagerSuite{ReserveMemory};

} // namespace Solvane
