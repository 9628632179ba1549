// A cache outside the engine that delivers frames, at once or later.
#pragma once

#include <cstdint>

class CUlFrameBuffer;
class CUlPropertyList;
class CUlString;

/// The source's own, until it is handed back.
class CUlFrameCacheEntry
{
public:
    CUlFrameBuffer* mFrameBuffer = nullptr; ///< may be null
};

class IUlFrameSource
{
public:
    virtual ~IUlFrameSource() = default;

    /// Null while the frame is not ready. `failed` is set when it never will be.
    virtual const CUlFrameCacheEntry* FetchFrame(const CUlString& name, int32_t waitLimit,
                                                 bool& failed, CUlString& message,
                                                 void* reserved) = 0;
    /// Null when the frame has to be fetched later.
    virtual const CUlFrameCacheEntry* RequestFrame(const CUlString& name,
                                                   const CUlFrameBuffer* frame,
                                                   const CUlPropertyList* properties) = 0;
    virtual void ReleaseFrame(const CUlFrameCacheEntry* entry) = 0;
};
